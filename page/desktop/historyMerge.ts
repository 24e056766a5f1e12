// Pure rules of the history files: ids as text, time order, day grouping and the merge of migrated
// entries into a day.
import { isRecord } from "./appFolder";
import { isPlausibleTime } from "../shared";
import { dateKeyFromTs } from "./dayKeys";

type Stored = Record<string, unknown>;

/** The `id` as text, trimmed; empty when there is none. */
export function idText(entry: unknown): string {
  const id = isRecord(entry) ? entry.id : undefined;
  return id === undefined || id === null ? "" : String(id).trim();
}

/** `ts` as a number; 0 when missing or not a number. */
export function tsOf(entry: unknown): number {
  const ts = Number(isRecord(entry) ? entry.ts : undefined);
  return Number.isFinite(ts) ? ts : 0;
}

/** The day an entry is filed under: that of its `ts`, or of `now` when it has none or one that cannot be a message's. */
export function dayOf(entry: unknown, now: number): string {
  return dateKeyFromTs(tsOf(entry), now);
}

/** Stable: entries of equal time keep their order. */
export function sortByTs<T>(entries: T[]): T[] {
  return [...entries].sort((a, b) => tsOf(a) - tsOf(b));
}

/** Legacy entries by day, each day sorted by time; a value that is not an object counts as an empty one. */
export function groupByDay(entries: unknown[], now: number): Map<string, Stored[]> {
  const days = new Map<string, Stored[]>();
  for (const raw of entries) {
    const entry = isRecord(raw) ? raw : {};
    const day = dayOf(entry, now);
    days.set(day, [...(days.get(day) ?? []), entry]);
  }
  for (const [day, list] of days) days.set(day, sortByTs(list));
  return days;
}

// An entry without an id is taken for one already there when time, direction and body agree, so that a
// migration run again (after a save that failed) does not double the day.
function alreadyThere(list: Stored[], entry: Stored): boolean {
  const id = idText(entry);
  if (id) return list.some((e) => idText(e) === id);
  return list.some((e) => tsOf(e) === tsOf(entry) && e.dir === entry.dir && e.body === entry.body);
}

/** The day's entries with the migrated ones added, sorted by time, the newest `limit` kept. */
export function mergeDay(existing: Stored[], migrated: Stored[], limit: number): Stored[] {
  const combined = [...existing];
  for (const entry of migrated) if (!alreadyThere(combined, entry)) combined.push(entry);
  return sortByTs(combined).slice(-limit);
}

/**
 * A day's list with `entry` at its place in time order, the newest `limit` kept: messages come in any
 * order (pushed, paged, caught up), and the cap must drop the day's oldest. Times are whole seconds
 * at the server, so `nextId`, the message that follows it at the server, places it among equal times:
 * right before that one, or before all of its time when that one is not in the list (dropped, or of
 * another day). Without it, it goes after those of its time (one without a time, or with one that cannot be a
 * message's, goes last). The same
 * list when the entry is older than a full day.
 */
export function insertByTime<T>(list: T[], entry: T, limit: number, nextId?: string): T[] {
  const ts = tsOf(entry);
  const next = nextId ? list.findIndex((e) => idText(e) === nextId) : -1;
  let at = list.length;
  if (next >= 0 && tsOf(list[next]) >= ts) at = next;
  else if (ts > 0 && isPlausibleTime(ts, Date.now())) {
    const later = nextId ? (e: T) => tsOf(e) >= ts : (e: T) => tsOf(e) > ts;
    while (at > 0 && later(list[at - 1]!)) at--;
  }
  if (at === 0 && list.length >= limit) return list;
  const placed = [...list.slice(0, at), entry, ...list.slice(at)];
  return placed.length > limit ? placed.slice(-limit) : placed;
}

/** The list with `item` at its end, the newest `limit` kept (by position). */
export function appendCapped<T>(list: T[], item: T, limit: number): T[] {
  const next = [...list, item];
  return next.length > limit ? next.slice(-limit) : next;
}
