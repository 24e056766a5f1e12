// After the computer wakes, the lists are fetched again in one go: all of them apply, or none.
import type { RealtimeSessionDeps, SessionApi } from "./types";
import { presenceMapFrom } from "./presenceSnapshot";

/** A resync at most every 8 s, never two at once. */
export const WAKE_RESYNC_GAP_MS = 8000;

export function createWakeResync(deps: () => RealtimeSessionDeps, api: () => SessionApi) {
  let running = false;
  let lastStart = 0;

  return async function wakeResync(): Promise<void> {
    if (running || (lastStart !== 0 && Date.now() - lastStart < WAKE_RESYNC_GAP_MS)) return;
    running = true;
    lastStart = Date.now();
    try {
      const calls = api();
      const [buddies, pending, sessions, unread, presence] = await Promise.all([
        calls.listBuddies(),
        calls.listPending(),
        calls.listGroupSessions(),
        calls.getUnreadCounts(),
        calls.getAllPresence(),
      ]);
      const presenceMap = presenceMapFrom(presence);
      const current = deps();
      current.setBuddies(buddies);
      current.setPending(pending);
      current.setGroupSessions(sessions);
      current.replacePresence(presenceMap);
      void current.history.prefetchLatestHistoryForBuddies(buddies, { limit: 5 }).catch(() => {});
      const counts = unread?.unreadCounts ?? {};
      current.setUnreadCounts(counts);
      current.updateSettings((settings) => ({ ...settings, profile: { ...settings.profile, unreadCounts: counts } }));
      void current.saveSettingsNow().catch(() => {});
      console.log("[Wake Detection] Completed server resync after wake");
    } catch (error) {
      console.log("[Wake Detection] Failed to resync after wake:", error);
    } finally {
      running = false;
    }
  };
}
