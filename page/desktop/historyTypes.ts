// The stored forms of messages are the ones the windows exchange; one definition serves both.
export type { HistoryEntry, GroupChatMessage, GroupSystemInfo } from "../shared/windowEvents";
