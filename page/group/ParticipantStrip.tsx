import { useTranslation } from "react-i18next";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import type { GroupParticipant, PresenceMap } from "./groupUtil";
import { participantDot } from "./participantDot";
import { tr } from "./translate";

export interface ParticipantStripProps {
  participants: GroupParticipant[];
  presenceMap: PresenceMap;
}

// About four lines: a group of hundreds scrolls within the strip instead of pushing the list and the
// composer out of the window.
const MAX_HEIGHT_PX = 64;

export function ParticipantStrip({ participants, presenceMap }: ParticipantStripProps) {
  const { t } = useTranslation();
  const pending = tr(t, "groupChat.pending", "Pending");
  return (
    <div
      data-testid="participant-strip"
      style={{
        display: "flex",
        flexWrap: "wrap",
        alignItems: "center",
        gap: "2px 6px",
        fontSize: 12,
        padding: "4px 12px",
        flex: "none",
        maxHeight: MAX_HEIGHT_PX,
        overflowY: "auto",
      }}
    >
      <strong>{tr(t, "groupChat.inChat", "In chat:")}</strong>
      {participants.length === 0 ? (
        <span>...</span>
      ) : (
        participants.map((participant, index) => {
          const dot = participantDot(participant, presenceMap, 7);
          return (
            <span key={participant.id} style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
              <span role="img" aria-label={dot.state ?? pending} title={dot.state ?? pending} style={dot.style} />
              <span>
                {shownText(participant.name, SHOWN_LIMIT.name)}
                {index < participants.length - 1 ? "," : ""}
              </span>
            </span>
          );
        })
      )}
    </div>
  );
}
