import type { AppSettings } from "../../desktop";

/** What a received one-to-one message leaves in the settings copy: one more unread, one more cached message. */
export function withReceivedMessage(settings: AppSettings, fromUserId: number, body: string, tsMs: number): AppSettings {
  const key = String(fromUserId);
  const { unreadCounts, cachedMessages } = settings.profile;
  const stored = Number(unreadCounts?.[key]);
  return {
    ...settings,
    profile: {
      ...settings.profile,
      unreadCounts: { ...unreadCounts, [key]: (Number.isFinite(stored) ? stored : 0) + 1 },
      cachedMessages: {
        ...cachedMessages,
        [key]: [...(cachedMessages?.[key] ?? []), { body: body || "[attachment]", ts: tsMs }],
      },
    },
  };
}
