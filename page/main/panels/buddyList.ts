import { presenceRank, type Buddy, type GroupSession, type PresenceInfo } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";

/** One buddy's presence as the main window keeps it (keyed by user id, without the id). */
export type PresenceEntry = Partial<Omit<PresenceInfo, "userId">>;
export type PresenceMap = Record<number, PresenceEntry | undefined>;

/** The fields of a recent group that the list reads. */
export interface RecentGroupEntry {
  memberUserIds: number[];
  memberNames: string[];
}

/** Trimmed text cut to at most n UTF-16 units, the last three of them "..." when it was longer. */
export function truncateText(text: string | null | undefined, n: number): string {
  const trimmed = (text ?? "").trim();
  if (trimmed.length <= n) return trimmed;
  return `${trimmed.slice(0, n - 3)}...`;
}

/** Whether a group session's name is the placeholder that means it has no name of its own. */
export function isDefaultGroupName(name: string | null | undefined): boolean {
  const trimmed = (name ?? "").trim();
  return trimmed === "" || /^group\s*chat$/i.test(trimmed);
}

export const BUDDY_SUBTITLE_LENGTH = 25;
export const GROUP_TITLE_LENGTH = 42;

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The buddies whose name, IM ID, note and now-playing text, joined by blanks, contain the query. */
export function filterBuddies(buddies: Buddy[], presence: PresenceMap, query: string): Buddy[] {
  const q = query.trim().toLowerCase();
  if (!q) return buddies;
  return buddies.filter((buddy) => {
    const entry = presence[buddy.userId];
    const haystack = [buddy.displayName, buddy.imId, entry?.note, entry?.nowPlaying].map(text).join(" ").toLowerCase();
    return haystack.includes(q);
  });
}

// The web view's locale-aware comparison, made once: `localeCompare` would set it up on every call.
const nameOrder = new Intl.Collator();

/** By display name, locale-aware; equal names keep their order. */
export function sortByName(buddies: Buddy[]): Buddy[] {
  return [...buddies].sort((a, b) => nameOrder.compare(text(a.displayName), text(b.displayName)));
}

/**
 * Online, away, busy, then the rest (a buddy without presence among them), keeping the given order
 * within each: one pass, so that a list sorted by name once stays cheap to group on every presence change.
 */
export function groupByPresence(buddies: Buddy[], presence: PresenceMap): Buddy[] {
  const groups = new Map<number, Buddy[]>();
  for (const buddy of buddies) {
    const rank = presenceRank(presence[buddy.userId]?.state);
    const group = groups.get(rank);
    if (group) group.push(buddy);
    else groups.set(rank, [buddy]);
  }
  return [...groups.keys()].sort((a, b) => a - b).flatMap((rank) => groups.get(rank)!);
}

/** The whole subtitle of a buddy row: the status note or the now-playing text first by state, else the IM ID. */
export function buddySubtitle(entry: PresenceEntry | undefined, imId: string): string {
  const note = text(entry?.note).trim();
  const playing = text(entry?.nowPlaying).trim();
  const fromNote = { value: note, playing: false };
  const fromPlaying = { value: playing, playing: true };
  const noteFirst = entry?.state === "away" || entry?.state === "busy";
  const chosen = (noteFirst ? [fromNote, fromPlaying] : [fromPlaying, fromNote]).find((candidate) => candidate.value !== "");
  if (!chosen) return text(imId).trim();
  return chosen.playing ? `♪ ${chosen.value}` : chosen.value;
}

/** A session's shown title: its own name, or its participants' names when it has none. */
export function groupTitle(session: Pick<GroupSession, "name" | "participants">, fallback: string): string {
  if (!isDefaultGroupName(session.name)) return shownText(session.name, SHOWN_LIMIT.name);
  const names = Object.values(session.participants ?? {})
    .map((name) => shownText(text(name).trim(), SHOWN_LIMIT.name))
    .filter((name) => name !== "")
    .sort((a, b) => a.localeCompare(b));
  return names.length > 0 ? names.join(", ") : fallback;
}

/** The participant count to show: the server's count, or the number of listed participants. */
export function participantCountOf(session: Pick<GroupSession, "participantCount" | "participants">): number {
  const count = Number(session.participantCount);
  if (Number.isFinite(count) && count > 0) return count;
  return Object.keys(session.participants ?? {}).length;
}

const activityOf = (session: GroupSession) => {
  const value = Number(session.lastActivity);
  return Number.isFinite(value) ? value : 0;
};

/** Newest activity first; sessions with equal activity keep their order. */
export function sortGroupSessions(sessions: GroupSession[]): GroupSession[] {
  return [...sessions].sort((a, b) => activityOf(b) - activityOf(a));
}
