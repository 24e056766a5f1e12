// The server's mark-read for a buddy at most once per interval, and never two at a time. A call the
// limit holds back is made once the interval is over: a message read within a second of the last
// mark-read would otherwise stay unread at the server and come back as unread at the next sign-in.

export const MARK_READ_INTERVAL_MS = 1000;

export function createMarkReadLimiter(markAsRead: (buddyUserId: number) => Promise<unknown>, intervalMs = MARK_READ_INTERVAL_MS) {
  const lastStart = new Map<number, number>();
  const inFlight = new Set<number>();
  const heldBack = new Set<number>();

  const later = (buddyUserId: number, waitMs: number) => {
    if (heldBack.has(buddyUserId)) return; // the one already waiting covers this call too
    heldBack.add(buddyUserId);
    setTimeout(() => {
      heldBack.delete(buddyUserId);
      void markRead(buddyUserId);
    }, waitMs);
  };

  async function markRead(buddyUserId: number): Promise<void> {
    const now = Date.now();
    const wait = (lastStart.get(buddyUserId) ?? -Infinity) + intervalMs - now;
    if (inFlight.has(buddyUserId) || wait > 0) return later(buddyUserId, wait > 0 ? wait : intervalMs);
    lastStart.set(buddyUserId, now);
    inFlight.add(buddyUserId);
    try {
      await markAsRead(buddyUserId);
    } catch (error) {
      console.error(`[MainWindow] Failed to mark messages as read for buddy ${buddyUserId}:`, error);
    } finally {
      inFlight.delete(buddyUserId);
    }
  }
  return markRead;
}
