import type { PresenceInfo } from "../../shared";
import type { PresenceMap } from "../panels";

/** The presence map a snapshot replaces the whole map with: one entry per user id. */
export function presenceMapFrom(list: PresenceInfo[]): PresenceMap {
  if (!Array.isArray(list)) throw new Error("presence snapshot is not a list");
  const map: PresenceMap = {};
  for (const { userId, state, note, nowPlaying, avatarVersion, device } of list) {
    map[Number(userId)] = { state, note, nowPlaying, avatarVersion, device };
  }
  return map;
}
