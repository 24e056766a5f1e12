import { useTranslation } from "react-i18next";
import { presenceColor, type PresenceState } from "../shared";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import { LinkifiedText } from "./LinkifiedText";

export interface ChatHeaderProps {
  buddyName: string;
  buddyIdPretty: string;
  buddyAvatarSrc: string;
  buddyState: PresenceState;
  buddyNowPlaying: string;
}

/** Who the buddy is and how present: the framed avatar, name and IM ID, and what they are playing. */
export function ChatHeader({ buddyName: fullName, buddyIdPretty, buddyAvatarSrc, buddyState, buddyNowPlaying }: ChatHeaderProps) {
  const { t } = useTranslation();
  const buddyName = shownText(fullName, SHOWN_LIMIT.name);
  const nowPlaying = buddyNowPlaying.trim() !== "";
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
      <div
        data-testid="chat-avatar"
        title={buddyName}
        style={{
          width: 40,
          height: 40,
          flex: "0 0 auto",
          borderRadius: 8,
          overflow: "hidden",
          border: `2px solid ${presenceColor(buddyState)}`,
          boxShadow: "0 1px 4px rgba(0, 0, 0, 0.15)",
          background: "#fff",
        }}
      >
        {buddyAvatarSrc ? (
          <img src={buddyAvatarSrc} alt={buddyName} style={{ width: "100%", height: "100%", objectFit: "cover", display: "block" }} />
        ) : (
          <div style={{ width: "100%", height: "100%", background: "#e6eefc" }} />
        )}
      </div>
      <div style={{ minWidth: 0, flex: "1 1 auto" }}>
        <div style={{ fontWeight: 650, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
          {/* Isolated, so that direction controls in the name cannot reorder the IM ID after it. */}
          <bdi>{buddyName}</bdi> <span style={{ opacity: 0.6 }}>({shownText(buddyIdPretty, SHOWN_LIMIT.name)})</span>
        </div>
        {nowPlaying && (
          <div
            title={shownText(buddyNowPlaying, SHOWN_LIMIT.note)}
            style={{ fontSize: 12, opacity: 0.8, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
          >
            ♪ {t("chat.nowPlaying")}: <LinkifiedText text={buddyNowPlaying} limit={SHOWN_LIMIT.note} />
          </div>
        )}
      </div>
    </div>
  );
}
