// The start-group window's choice of buddies: ids in the order they were ticked.

/** At least this many buddies make a group. */
export const MIN_GROUP_BUDDIES = 2;

/** Unticks a ticked id; ticks any other at the end, so ticking again moves an id last. */
export function toggleSelection(selected: readonly number[], userId: number): number[] {
  return selected.includes(userId) ? selected.filter((id) => id !== userId) : [...selected, userId];
}

/** The status line under the list; null while nothing is ticked (the caller shows its translated hint). */
export function selectionStatus(count: number): string | null {
  if (count === 0) return null;
  if (count < MIN_GROUP_BUDDIES) return "Select at least 2 buddies for a group chat";
  return `${count} buddies selected`;
}
