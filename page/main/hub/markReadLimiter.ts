// The server's mark-read for a buddy at most once per interval, and never two at a time. A call the
// limit holds back is made once the interval is over: a message read within a second of the last
// mark-read would otherwise stay unread at the server and come back as unread at the next sign-in.
import { createIntervalLimiter } from "../../shared/intervalLimiter";

export const MARK_READ_INTERVAL_MS = 1000;

export function createMarkReadLimiter(markAsRead: (buddyUserId: number) => Promise<unknown>, intervalMs = MARK_READ_INTERVAL_MS) {
  return createIntervalLimiter(markAsRead, intervalMs, (error, buddyUserId) =>
    console.error(`[MainWindow] Failed to mark messages as read for buddy ${buddyUserId}:`, error),
  );
}
