/** The desktop side of the page: platform adapter, settings, history store, attachment cache, sounds. */
export { desktopPlatformAdapter } from "./platformAdapter";
export {
  DEFAULT_SETTINGS,
  loadSettings,
  saveSettings,
  type AppSettings,
  type PresenceSettings,
  type ProfileSettings,
  type UiSettings,
  type RecentGroup,
  type CachedMessage,
} from "./settings";
export {
  createHistoryStore,
  HISTORY_LIMIT_PER_BUDDY,
  HISTORY_LIMIT_PER_GROUP,
  type HistoryStore,
  type HistoryStoreOptions,
} from "./historyStore";
export { readLegacyOwner, recordLegacyOwner } from "./legacyOwner";
export { useHistoryStore } from "./useHistoryStore";
export type { ChatHistoryRequest, ChatHistoryReply } from "./historyQueries";
export type { HistoryEntry, GroupChatMessage, GroupSystemInfo } from "./historyTypes";
export { dateKeyFromTs, startOfTodayTs } from "./dayKeys";
export { cacheAttachment, extensionForMime } from "./attachmentCache";
export { playUiSound, installAudioUnlock, type UiSoundKind } from "./sounds";
