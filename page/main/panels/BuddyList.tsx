import { useCallback, useMemo, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { Buddy, GroupSession, PendingRequest } from "../../shared";
import { useLatest } from "../../shared/hooks/useLatest";
import { BuddyRow } from "./BuddyRow";
import { filterBuddies, groupByPresence, sortByName, type PresenceMap, type RecentGroupEntry } from "./buddyList";
import { GroupChatsSection } from "./GroupChatsSection";
import { PendingSection } from "./PendingSection";
import { RecentGroupsSection } from "./RecentGroupsSection";

export interface BuddyListProps {
  buddies: Buddy[];
  pending?: PendingRequest[];
  presence: PresenceMap;
  query: string;
  onQueryChange: (query: string) => void;
  onOpenChat: (buddy: Buddy) => void;
  onAcceptPending?: (userId: number) => void;
  onDeclinePending?: (userId: number) => void;
  unreadCounts?: Record<number, number>;
  recentGroups?: RecentGroupEntry[];
  onStartRecentGroup?: (memberUserIds: number[]) => void;
  onRemoveRecentGroup?: (memberUserIds: number[]) => void;
  onClearRecentGroups?: () => void;
  groupSessions?: GroupSession[];
  groupUnreadCounts?: Record<string, number>;
  onOpenGroupChat?: (sessionId: string) => void;
  onLeaveGroupSession?: (sessionId: string) => void;
}

const searchStyle: CSSProperties = {
  width: "100%",
  boxSizing: "border-box",
  fontSize: 12,
  padding: "5px 8px",
  border: "1px solid #cfd8ea",
  borderRadius: 8,
  margin: "6px 0",
};
const emptyStyle: CSSProperties = { fontSize: 12, opacity: 0.7, padding: "8px 2px" };

/** The main window's body: requests, recent and active groups, and the searchable buddies. */
export function BuddyList(props: BuddyListProps) {
  const { buddies, pending, presence, query, onQueryChange, onOpenChat, unreadCounts, recentGroups, groupSessions } = props;
  const { t } = useTranslation();
  console.log("[BuddyList] Rendering with presence:", presence, "unreadCounts:", unreadCounts);
  // Sorted by name once per buddy list; each presence change only regroups, in one pass.
  const byName = useMemo(() => sortByName(buddies), [buddies]);
  const shown = useMemo(() => groupByPresence(filterBuddies(byName, presence, query), presence), [byName, presence, query]);
  // One callback for every row across renders, so that a row whose buddy did not change is not drawn again.
  const openChatRef = useLatest(onOpenChat);
  const openChat = useCallback((buddy: Buddy) => openChatRef.current(buddy), [openChatRef]);

  return (
    <div style={{ display: "flex", flexDirection: "column", minHeight: 0, height: "100%" }}>
      <div style={{ fontWeight: 700, fontSize: 14 }}>
        {t("buddies.title")}{" "}
        <span style={{ fontWeight: 400, opacity: 0.6 }}>
          ({shown.length}/{buddies.length})
        </span>
      </div>
      <input style={searchStyle} value={query} placeholder={t("buddies.searchPlaceholder")} onChange={(event) => onQueryChange(event.target.value)} />
      <div style={{ overflowY: "auto", minHeight: 0, flex: 1 }}>
        {pending && pending.length > 0 && (
          <PendingSection pending={pending} onAccept={props.onAcceptPending} onDecline={props.onDeclinePending} />
        )}
        {recentGroups && recentGroups.length > 0 && (
          <RecentGroupsSection
            recentGroups={recentGroups}
            onStart={props.onStartRecentGroup}
            onRemove={props.onRemoveRecentGroup}
            onClear={props.onClearRecentGroups}
          />
        )}
        {groupSessions && groupSessions.length > 0 && (
          <GroupChatsSection
            groupSessions={groupSessions}
            groupUnreadCounts={props.groupUnreadCounts}
            onOpen={props.onOpenGroupChat}
            onLeave={props.onLeaveGroupSession}
          />
        )}
        {buddies.length === 0 ? (
          <div style={emptyStyle}>{t("buddies.noneYet")}</div>
        ) : shown.length === 0 ? (
          <div style={emptyStyle}>{t("buddies.noMatches")}</div>
        ) : (
          shown.map((buddy) => (
            <BuddyRow
              key={buddy.userId}
              buddy={buddy}
              presence={presence[buddy.userId]}
              unread={(unreadCounts?.[buddy.userId] ?? 0) > 0}
              onOpen={openChat}
              t={t}
            />
          ))
        )}
      </div>
    </div>
  );
}
