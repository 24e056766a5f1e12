// Reloading the lists: the full refresh and the scheduled one that coalesces bursts.
import {
  getAllPresence,
  getGroupUnreadCounts,
  getUnreadCounts,
  listBuddies,
  listGroupSessions,
  listPending,
  type PendingRequest,
  type PresenceInfo,
} from "../../shared";
import type { Core } from "./core";
import { presenceMapFrom } from "../session/presenceSnapshot";
import { createRefreshScheduler } from "./refreshScheduler";

export const REFRESH_DELAY_MS = 250;

export interface Refresh {
  /** The pending requests it loaded; an empty list after a failure. */
  refreshAll(initial?: boolean): Promise<PendingRequest[]>;
  scheduleRefresh(): void;
  /** Drops the pending timer and forgets the running and queued refresh. */
  cancelScheduled(): void;
}

export function createRefresh(core: Core): Refresh {
  const { store } = core;

  async function refreshAll(initial = false): Promise<PendingRequest[]> {
    core.clearBanner();
    store.set({ loading: true });
    try {
      const presenceRequest: Promise<PresenceInfo[] | null> = initial ? getAllPresence() : Promise.resolve(null);
      const [buddies, pending, sessions, unread, groupUnread, presence] = await Promise.all([
        listBuddies(),
        listPending(),
        listGroupSessions(),
        getUnreadCounts(),
        getGroupUnreadCounts(),
        presenceRequest,
      ]);
      // Frames' entries not yet applied are older than the whole map.
      if (presence) core.presence.cancel();
      store.set({
        ...(presence ? { presence: presenceMapFrom(presence) } : {}),
        buddies,
        pending,
        groupSessions: sessions,
        unreadCounts: unread?.unreadCounts ?? {},
        groupUnreadCounts: groupUnread?.unreadCounts ?? {},
      });
      core.history.prefetchLatestHistoryForBuddies(buddies, initial ? { force: true, limit: 5 } : { limit: 5 }).catch(() => {});
      if (initial) {
        console.log(
          "[MainWindow] Loaded initial data: buddies, pending, presence for",
          presence?.length ?? 0,
          "users,",
          sessions.length,
          "group sessions",
        );
      }
      return pending;
    } catch (error) {
      if (initial) {
        console.error("[MainWindow] Initial refresh failed, logging out:", error);
        core.stopSocket("initial refresh failed");
        core.onLogout({ error, options: { actionKey: "actions.fetchBuddyList" } });
      } else {
        core.setBannerError(error, { actionKey: "actions.fetchBuddyList" });
      }
      return [];
    } finally {
      store.set({ loading: false });
    }
  }

  const scheduler = createRefreshScheduler(() => refreshAll(), REFRESH_DELAY_MS);
  return { refreshAll, scheduleRefresh: scheduler.schedule, cancelScheduled: scheduler.cancel };
}
