import { memo, type CSSProperties } from "react";
import type { TFunction } from "i18next";
import { deviceIcon, dot, presenceLabelKey, type Buddy } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";
import { BUDDY_SUBTITLE_LENGTH, buddySubtitle, truncateText, type PresenceEntry } from "./buddyList";

export interface BuddyRowProps {
  buddy: Buddy;
  presence: PresenceEntry | undefined;
  unread: boolean;
  onOpen: (buddy: Buddy) => void;
  /** The list's translation function: one subscription to the language for all the rows. */
  t: TFunction;
}

const rowStyle: CSSProperties = {
  position: "relative",
  display: "block",
  width: "100%",
  background: "transparent",
  border: "none",
  borderBottom: "1px solid #eef1f7",
  padding: "6px 22px 6px 2px",
  textAlign: "left",
  cursor: "pointer",
  font: "inherit",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};
const unreadDot: CSSProperties = {
  position: "absolute",
  top: 10,
  right: 10,
  width: 10,
  height: 10,
  boxSizing: "border-box",
  borderRadius: "50%",
  background: "#2a7afe",
  border: "1px solid #fff",
  zIndex: 2,
};

// A new presence map (a snapshot after a reconnect) holds new entries that mostly say the same.
const sameShown = (a: PresenceEntry | undefined, b: PresenceEntry | undefined) =>
  a === b || (!!a && !!b && a.state === b.state && a.note === b.note && a.nowPlaying === b.nowPlaying && a.device === b.device);

const sameRow = (a: BuddyRowProps, b: BuddyRowProps) =>
  a.buddy === b.buddy && a.unread === b.unread && a.onOpen === b.onOpen && a.t === b.t && sameShown(a.presence, b.presence);

/** One buddy: presence mark, name, device, state and the status text or song; drawn again only when what it shows changes. */
export const BuddyRow = memo(function BuddyRow({ buddy, presence, unread, onOpen, t }: BuddyRowProps) {
  const subtitle = buddySubtitle(presence, buddy.imId);
  const note = shownText(typeof presence?.note === "string" ? presence.note : "", SHOWN_LIMIT.note);
  return (
    <button type="button" style={rowStyle} title={note} onClick={() => onOpen(buddy)}>
      {/* Isolated, so that direction controls in a name cannot reorder the state and IM ID after it. */}
      {dot(presence?.state)} <bdi>{shownText(buddy.displayName, SHOWN_LIMIT.name)}</bdi> {deviceIcon(presence?.device)}{" "}
      <span style={{ opacity: 0.6, fontSize: 12 }} title={subtitle}>
        ({t(presenceLabelKey(presence?.state))}) {truncateText(subtitle, BUDDY_SUBTITLE_LENGTH)}
      </span>
      {unread && <span style={unreadDot} title={t("buddies.unread")} />}
    </button>
  );
}, sameRow);
