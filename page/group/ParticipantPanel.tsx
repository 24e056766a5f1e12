import { useTranslation } from "react-i18next";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import type { GroupParticipant, PresenceMap } from "./groupUtil";
import { participantDot } from "./participantDot";
import { tr } from "./translate";

export interface ParticipantPanelProps {
  participants: GroupParticipant[];
  presenceMap: PresenceMap;
}

export function ParticipantPanel({ participants, presenceMap }: ParticipantPanelProps) {
  const { t } = useTranslation();
  const pending = tr(t, "groupChat.pending", "Pending");
  return (
    <aside
      aria-label={tr(t, "groups.participants", "Participants")}
      style={{ width: 220, flex: "none", overflowY: "auto", borderLeft: "1px solid #dbe3f4", background: "#fff", padding: 10, boxSizing: "border-box" }}
    >
      <h2 style={{ fontSize: 13, margin: "0 0 8px" }}>
        {tr(t, "groups.participants", "Participants")} ({participants.length})
      </h2>
      {participants.map((participant) => {
        const dot = participantDot(participant, presenceMap, 8);
        return (
          <div
            key={participant.id}
            data-testid="participant-card"
            style={{ display: "flex", alignItems: "flex-start", gap: 8, padding: "6px 8px", borderRadius: 8, background: "#f5f8ff", marginBottom: 6 }}
          >
            <span role="img" aria-label={dot.state ?? pending} title={dot.state ?? pending} style={{ ...dot.style, marginTop: 4 }} />
            <div style={{ minWidth: 0 }}>
              <div style={{ fontWeight: 700, overflowWrap: "anywhere" }}>
                {shownText(participant.name, SHOWN_LIMIT.name)}
                {participant.role === "creator" ? " ⭐" : ""}
              </div>
              {participant.status === "pending" && (
                <div style={{ fontSize: 11, opacity: 0.7 }}>{tr(t, "groupChat.invited", "Invited")}</div>
              )}
            </div>
          </div>
        );
      })}
    </aside>
  );
}
