// The server's mark-read for a buddy at most once per interval, and never two at a time. A call the
// limit skips is not made up later.

export const MARK_READ_INTERVAL_MS = 1000;

export function createMarkReadLimiter(markAsRead: (buddyUserId: number) => Promise<unknown>, intervalMs = MARK_READ_INTERVAL_MS) {
  const lastStart = new Map<number, number>();
  const inFlight = new Set<number>();
  return async function markRead(buddyUserId: number): Promise<void> {
    const now = Date.now();
    if (inFlight.has(buddyUserId) || now - (lastStart.get(buddyUserId) ?? -Infinity) < intervalMs) return;
    lastStart.set(buddyUserId, now);
    inFlight.add(buddyUserId);
    try {
      await markAsRead(buddyUserId);
    } catch (error) {
      console.error(`[MainWindow] Failed to mark messages as read for buddy ${buddyUserId}:`, error);
    } finally {
      inFlight.delete(buddyUserId);
    }
  };
}
