// The forms of "presence:update" the main window builds from its presence map.
import type { PresenceUpdatePayload } from "../../shared";
import type { PresenceMap } from "../panels";

function fromEntry(map: PresenceMap, userId: number, missingState: string): PresenceUpdatePayload {
  const entry = map[userId];
  return {
    userId,
    state: entry?.state || missingState,
    note: entry?.note ?? "",
    nowPlaying: entry?.nowPlaying ?? "",
    avatarVersion: Number(entry?.avatarVersion) || 0,
  };
}

/** The answer to "presence:request": a user without an entry is reported online. */
export const presenceAnswer = (map: PresenceMap, userId: number) => fromEntry(map, userId, "online");

/** What an opened or re-focused conversation window is told: a user without an entry is offline. */
export const presencePush = (map: PresenceMap, userId: number) => fromEntry(map, userId, "offline");

/**
 * A group window's presence for one participant, with the device; the user's own id without an entry
 * counts as online on this desktop, anyone else without one gets nothing (null).
 */
export function groupPresence(map: PresenceMap, userId: number, ownId: number): PresenceUpdatePayload | null {
  const entry = map[userId];
  if (entry) {
    return {
      userId,
      state: entry.state ?? "",
      device: entry.device ?? "",
      note: entry.note ?? "",
      nowPlaying: entry.nowPlaying ?? "",
      avatarVersion: Number(entry.avatarVersion) || 0,
    };
  }
  if (ownId !== 0 && userId === ownId) {
    return { userId, state: "online", device: "desktop", note: "", nowPlaying: "", avatarVersion: 0 };
  }
  return null;
}
