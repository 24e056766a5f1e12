import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { Invite } from "../../shared";
import { inviteStatusLine, isLive } from "./invites";

export interface InviteRowProps {
  invite: Invite;
  copied: boolean;
  onCopy: (code: string) => void;
  onRevoke: (code: string) => void;
}

// A code is never broken: where it and the buttons do not fit on one line, the buttons go below it.
const rowBase: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "center", gap: 8, padding: "8px 10px", borderRadius: 8, marginTop: 6 };
const textColumn: CSSProperties = { flex: "1 1 auto", minWidth: "min-content" };
const codeStyle: CSSProperties = { fontFamily: "monospace", fontSize: 13, fontWeight: 600, whiteSpace: "nowrap" };
const statusStyle: CSSProperties = { fontSize: 11, color: "#4a6591", overflowWrap: "anywhere" };
const buttonsStyle: CSSProperties = { display: "flex", gap: 8, marginLeft: "auto" };
const buttonBase: CSSProperties = { fontSize: 12, borderRadius: 6, padding: "3px 8px", cursor: "pointer", border: "1px solid #cfd8ea" };
const revokeStyle: CSSProperties = { ...buttonBase, color: "#ef4444", border: "1px solid #f1c4c4", background: "#fff" };

/** One invite code: copy and revoke while it can still be used, greyed once used or expired. */
export function InviteRow({ invite, copied, onCopy, onRevoke }: InviteRowProps) {
  const { t } = useTranslation();
  // Used or expired is decided at the time of drawing.
  const now = Date.now();
  const live = isLive(invite, now);
  return (
    <div style={{ ...rowBase, background: live ? "rgba(42,122,254,0.06)" : "rgba(0,0,0,0.03)" }}>
      <div style={textColumn}>
        <div style={{ ...codeStyle, opacity: live ? 1 : 0.6 }}>{invite.code}</div>
        <div style={statusStyle}>{inviteStatusLine(t, invite, now)}</div>
      </div>
      {live && (
        <div style={buttonsStyle}>
          <button type="button" style={{ ...buttonBase, background: copied ? "#dcfce7" : "#fff" }} onClick={() => onCopy(invite.code)}>
            {copied ? t("invites.copied") : t("invites.copy")}
          </button>
          <button type="button" style={revokeStyle} title={t("invites.revoke")} aria-label={t("invites.revoke")} onClick={() => onRevoke(invite.code)}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}
