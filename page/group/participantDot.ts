// The presence dot beside a participant's name, alike in the strip and the panel.
import type { CSSProperties } from "react";
import { presenceColor } from "../shared";
import type { GroupParticipant, PresenceMap } from "./groupUtil";

const PENDING_GREY = "#94a3b8";

export interface DotLook {
  style: CSSProperties;
  /** The tooltip: the state, or null for a pending participant (the caller shows "Pending"). */
  state: string | null;
}

export function participantDot(participant: GroupParticipant, presenceMap: PresenceMap, size: number): DotLook {
  const base: CSSProperties = { display: "inline-block", width: size, height: size, borderRadius: "50%", flex: "none", boxSizing: "border-box" };
  if (participant.status === "pending") {
    return { style: { ...base, background: PENDING_GREY, border: "1px dashed #64748b" }, state: null };
  }
  const state = presenceMap[participant.id]?.state || "offline";
  return { style: { ...base, background: presenceColor(state) }, state };
}
