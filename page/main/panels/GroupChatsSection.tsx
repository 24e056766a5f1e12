import { useState, type CSSProperties, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import type { GroupSession } from "../../shared";
import { GROUP_TITLE_LENGTH, groupTitle, participantCountOf, sortGroupSessions, truncateText } from "./buddyList";
import { SectionToggle } from "./SectionToggle";

export interface GroupChatsSectionProps {
  groupSessions: GroupSession[];
  groupUnreadCounts?: Record<string, number>;
  onOpen?: (sessionId: string) => void;
  onLeave?: (sessionId: string) => void;
}

const rowButton: CSSProperties = {
  flex: 1,
  minWidth: 0,
  display: "flex",
  alignItems: "center",
  gap: 6,
  background: "transparent",
  border: "none",
  padding: "5px 0",
  cursor: "pointer",
  textAlign: "left",
  font: "inherit",
};
const titleStyle: CSSProperties = { flex: 1, minWidth: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" };
const unreadDot: CSSProperties = { width: 8, height: 8, borderRadius: "50%", background: "#2a7afe", flex: "none" };
const countPill: CSSProperties = {
  fontSize: 10,
  fontWeight: 700,
  color: "#2b64d4",
  background: "#e6eefc",
  borderRadius: 999,
  padding: "1px 6px",
  flex: "none",
};
const leaveButton: CSSProperties = {
  color: "#ef4444",
  border: "1px solid #f1c4c4",
  background: "#fff",
  borderRadius: 6,
  fontSize: 12,
  lineHeight: 1,
  padding: "2px 6px",
  cursor: "pointer",
};

// The leave control sits beside the row: its press and click must never count as opening the group.
const stop = (event: MouseEvent) => event.stopPropagation();

/** The user's active group chats, newest activity first, each opening its window or left with its "×". */
export function GroupChatsSection({ groupSessions, groupUnreadCounts, onOpen, onLeave }: GroupChatsSectionProps) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(true);
  const participantsText = t("groups.participants");
  return (
    <section>
      <SectionToggle
        text={t("groups.activeChats")}
        count={groupSessions.length}
        expanded={expanded}
        onToggle={() => setExpanded((value) => !value)}
        what="group chats"
        textStyle={{ fontWeight: 700, fontSize: 13, color: "#2b64d4" }}
      />
      {expanded &&
        sortGroupSessions(groupSessions).map((session) => {
          const title = groupTitle(session, t("groups.activeChats"));
          const count = participantCountOf(session);
          const unread = (groupUnreadCounts?.[session.id] ?? 0) > 0;
          return (
            <div key={session.id} style={{ display: "flex", alignItems: "center", gap: 6 }}>
              <button type="button" style={rowButton} onClick={() => onOpen?.(session.id)}>
                <span style={titleStyle} title={title}>
                  {truncateText(title, GROUP_TITLE_LENGTH)}
                </span>
                {unread && <span style={unreadDot} title={t("buddies.unread")} />}
                <span style={countPill} title={`${count} ${participantsText}`} aria-label={`${count} ${participantsText}`}>
                  {count}
                </span>
              </button>
              <button
                type="button"
                style={leaveButton}
                title={t("groups.leave")}
                aria-label={t("groups.leave")}
                onMouseDown={stop}
                onClick={(event) => {
                  stop(event);
                  onLeave?.(session.id);
                }}
              >
                ×
              </button>
            </div>
          );
        })}
    </section>
  );
}
