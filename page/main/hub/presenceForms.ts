// The forms of "presence:update" the main window builds from a user's presence entry.
import type { PresenceUpdatePayload } from "../../shared";
import type { PresenceEntry } from "../panels";

function fromEntry(entry: PresenceEntry | undefined, userId: number, missingState: string): PresenceUpdatePayload {
  return {
    userId,
    state: entry?.state || missingState,
    note: entry?.note ?? "",
    nowPlaying: entry?.nowPlaying ?? "",
    avatarVersion: Number(entry?.avatarVersion) || 0,
  };
}

/** The answer to "presence:request": a user without an entry is reported online. */
export const presenceAnswer = (entry: PresenceEntry | undefined, userId: number) => fromEntry(entry, userId, "online");

/** What an opened or re-focused conversation window is told: a user without an entry is offline. */
export const presencePush = (entry: PresenceEntry | undefined, userId: number) => fromEntry(entry, userId, "offline");

/**
 * A group window's presence for one participant, with the device; the user's own id without an entry
 * counts as online on this desktop, anyone else without one gets nothing (null).
 */
export function groupPresence(entry: PresenceEntry | undefined, userId: number, ownId: number): PresenceUpdatePayload | null {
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
