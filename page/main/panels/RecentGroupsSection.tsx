import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";
import type { RecentGroupEntry } from "./buddyList";

export interface RecentGroupsSectionProps {
  recentGroups: RecentGroupEntry[];
  onStart?: (memberUserIds: number[]) => void;
  onRemove?: (memberUserIds: number[]) => void;
  onClear?: () => void;
}

const smallButton: CSSProperties = {
  fontSize: 11,
  border: "1px solid #cfd8ea",
  background: "#fff",
  borderRadius: 6,
  padding: "2px 6px",
  cursor: "pointer",
};
const rowStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 6, padding: "4px 0" };

/** Groups of buddies the user started lately, each one click from a new group chat. */
export function RecentGroupsSection({ recentGroups, onStart, onRemove, onClear }: RecentGroupsSectionProps) {
  const { t } = useTranslation();
  return (
    <section>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", padding: "4px 0" }}>
        <span style={{ fontWeight: 700, fontSize: 13 }}>{t("groups.recent")}</span>
        <button type="button" style={smallButton} title={t("groups.clearRecent")} onClick={() => onClear?.()}>
          {t("groups.clear")}
        </button>
      </div>
      {recentGroups.map((group) => (
        <div key={group.memberUserIds.join("-")} style={rowStyle}>
          <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 12 }}>
            ↻ {group.memberNames.map((name) => shownText(String(name), SHOWN_LIMIT.name)).join(", ")}
          </span>
          <button type="button" style={smallButton} onClick={() => onStart?.(group.memberUserIds)}>
            {t("groups.start")}
          </button>
          <button type="button" style={smallButton} title="Remove" onClick={() => onRemove?.(group.memberUserIds)}>
            ×
          </button>
        </div>
      ))}
    </section>
  );
}
