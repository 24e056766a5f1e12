// The recent groups kept in the settings: one entry per set of buddies, newest use first, at most 12.
import type { GroupSession } from "../../shared";
import type { RecentGroup } from "../../desktop";

export const RECENT_GROUPS_MAX = 12;

export interface GroupMember {
  userId: unknown;
  name?: unknown;
}

const keyOf = (ids: readonly number[]) => ids.join("-");
const ascending = (a: number, b: number) => a - b;

/**
 * The list after one use of the group `members`; null when no member is left once the user's own id
 * (0 while unknown) and ids that are not above 0 are dropped.
 */
export function recordRecentGroup(
  list: readonly RecentGroup[],
  members: readonly GroupMember[],
  ownId: number,
  now: number,
): RecentGroup[] | null {
  const kept = members.filter((m) => Number(m.userId) > 0 && Number(m.userId) !== ownId);
  const ids = [...new Set(kept.map((m) => Number(m.userId)).filter((id) => Number.isFinite(id) && id > 0))].sort(ascending);
  if (ids.length === 0) return null;
  // The first member given with an id names it, even with an empty name, which then reads as the id.
  const names = ids.map((id) => {
    const name = kept.find((m) => Number(m.userId) === id)?.name;
    const found = name === undefined || name === null ? "" : String(name);
    return found === "" ? String(id) : found;
  });
  const key = keyOf(ids);
  const previous = list.find((g) => keyOf(g.memberUserIds) === key);
  const entry: RecentGroup = previous
    ? { ...previous, memberNames: names, lastUsedTs: now, useCount: (Number(previous.useCount) || 0) + 1 }
    : { memberUserIds: ids, memberNames: names, lastUsedTs: now, useCount: 1 };
  const others = list.filter((g) => keyOf(g.memberUserIds) !== key);
  // A stable sort keeps the new entry ahead of others used at the same moment.
  return [entry, ...others].sort((a, b) => (Number(b.lastUsedTs) || 0) - (Number(a.lastUsedTs) || 0)).slice(0, RECENT_GROUPS_MAX);
}

/** The list without the entry of these member ids. */
export function removeRecentGroup(list: readonly RecentGroup[], memberUserIds: readonly number[]): RecentGroup[] {
  const key = keyOf(memberUserIds);
  return list.filter((g) => keyOf(g.memberUserIds) !== key);
}

/**
 * The entries the buddy list shows: those whose members plus the user are not exactly the
 * participants of an open session. While the user's own id is unknown (null) every entry shows.
 */
export function visibleRecentGroups(
  list: readonly RecentGroup[],
  sessions: readonly GroupSession[],
  ownId: number | null,
): RecentGroup[] {
  if (ownId === null) return [...list];
  const sessionKeys = new Set(
    sessions.map((s) =>
      keyOf(
        Object.keys(s.participants ?? {})
          .map(Number)
          .sort(ascending),
      ),
    ),
  );
  return list.filter((g) => !sessionKeys.has(keyOf([ownId, ...g.memberUserIds.map(Number)].sort(ascending))));
}
