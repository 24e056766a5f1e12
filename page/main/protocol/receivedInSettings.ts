import { HISTORY_LIMIT_PER_BUDDY, type AppSettings, type CachedMessage } from "../../desktop";
import { ATTACHMENT_ONLY_BODY } from "../../shared/windowEvents";

/**
 * The newest messages a buddy's cached list keeps: as many as the local history keeps of a day and a
 * history request can give. Each is also in the history, where the older ones stay reachable.
 */
export const CACHED_MESSAGES_PER_BUDDY = HISTORY_LIMIT_PER_BUDDY;

/**
 * What a received one-to-one message leaves in the settings copy: one more unread, one more cached
 * message. Only the changed paths are new objects; the rest of the record is shared.
 */
export function withReceivedMessage(settings: AppSettings, fromUserId: number, body: string, tsMs: number): AppSettings {
  const key = String(fromUserId);
  const { unreadCounts, cachedMessages } = settings.profile;
  const stored = Number(unreadCounts?.[key]);
  const list: CachedMessage[] = cachedMessages?.[key] ?? [];
  const kept = list.length >= CACHED_MESSAGES_PER_BUDDY ? list.slice(list.length - CACHED_MESSAGES_PER_BUDDY + 1) : list;
  return {
    ...settings,
    profile: {
      ...settings.profile,
      unreadCounts: { ...unreadCounts, [key]: (Number.isFinite(stored) ? stored : 0) + 1 },
      cachedMessages: { ...cachedMessages, [key]: [...kept, { body: body || ATTACHMENT_ONLY_BODY, ts: tsMs }] },
    },
  };
}
