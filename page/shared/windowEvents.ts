/**
 * The events the windows send each other over the shell's bus: one name per constant, and the payload
 * each sender puts on it. Both ends import the names from here so that a typo cannot compile.
 *
 * The types describe what a sender emits. A receiver still reads every payload defensively (a missing
 * number as 0, a missing text as empty), since the bus carries plain JSON from another window.
 * Ids: user ids are numbers; session, message, attachment and client message ids are texts;
 * times are ms since the epoch.
 */
import type { Attachment } from "./types";

export const WINDOW_EVENTS = {
  ACTIVITY_CLEAR: "activity:clear",
  ATTACHMENT_CACHED: "attachment:cached",
  AUTH_REQUIRED: "auth:required",
  CACHED_MESSAGES: "cachedMessages",
  CHAT_ERROR: "chat:error",
  CHAT_HISTORY: "chat:history",
  CHAT_NUDGE: "chat:nudge",
  CHAT_PENDING: "chat:pending",
  CHAT_READ: "chat:read",
  CHAT_RECV: "chat:recv",
  CHAT_SEND: "chat:send",
  CHAT_SENT: "chat:sent",
  CHAT_TYPING: "chat:typing",
  CLEAR_CACHED_MESSAGES: "clearCachedMessages",
  GROUP_HISTORY: "group:history",
  GROUP_JOIN: "group:join",
  GROUP_LEAVE: "group:leave",
  GROUP_MESSAGE: "group:message",
  GROUP_PENDING: "group:pending",
  GROUP_PARTICIPANT_JOINED: "group:participant-joined",
  GROUP_PARTICIPANT_LEFT: "group:participant-left",
  GROUP_PARTICIPANT_STATE: "group:participant-state",
  GROUP_READ: "group:read",
  GROUP_RENAME: "group:rename",
  GROUP_RENAMED: "group:renamed",
  GROUP_SEND: "group:send",
  GROUP_SEND_FAILED: "group:send-failed",
  GROUP_SENT: "group:sent",
  GROUP_WINDOW_READY: "group:window-ready",
  I18N_CHANGED: "i18n:changed",
  NUDGE_RECV: "nudge:recv",
  OPEN_URL: "open:url",
  PRESENCE_REQUEST: "presence:request",
  PRESENCE_UPDATE: "presence:update",
  REQUEST_CACHED_MESSAGES: "requestCachedMessages",
  REQUEST_CHAT_HISTORY: "requestChatHistory",
  REQUEST_GROUP_HISTORY: "requestGroupHistory",
  START_GROUP_CHAT: "start-group-chat",
  TYPING_UPDATE: "typing:update",
  USER_ACTIVE: "user:active",
} as const;

export type WindowEventName = (typeof WINDOW_EVENTS)[keyof typeof WINDOW_EVENTS];

// ---- records carried inside payloads -----------------------------------------------------------

/** One stored one-to-one message; the history store keeps any further fields as it read them. */
export interface HistoryEntry {
  id: string;
  dir: "in" | "out";
  body: string;
  ts: number;
  attachments?: Attachment[];
  /** Only on entries migrated from earlier versions; "nudge" is shown as a nudge line. */
  messageType?: string;
  [key: string]: unknown;
}

/** The body a cached message keeps for a message without text. */
export const ATTACHMENT_ONLY_BODY = "[attachment]";

/** A message received while no conversation window showed it. */
export interface CachedMessage {
  /** `ATTACHMENT_ONLY_BODY` for a message without text. */
  body: string;
  ts: number;
}

export interface GroupSystemInfo {
  /** "online" lines are made by the group window and never stored. */
  kind: "joined" | "left" | "renamed" | "online";
  userName: string;
  reason?: string;
  newName?: string;
}

/** One stored or shown group message; membership lines carry `system`. */
export interface GroupChatMessage {
  id: string;
  fromUserId: number;
  fromName: string;
  body: string;
  ts: number;
  system?: GroupSystemInfo;
  [key: string]: unknown;
}

/** What a conversation window asks of the history store. */
export interface ChatHistoryRequest {
  buddyUserId: number;
  limit: number;
  localOnly: boolean;
  /** A message id: only older messages. Left out when there is none. */
  before?: string;
}

/** The answer, with the buddy the main window adds. */
export interface ChatHistoryReply {
  buddyUserId: number;
  messages: HistoryEntry[];
  /** True when the messages come from the local files. */
  isFallback: boolean;
  /** YYYY-MM-DD; absent on empty replies. */
  dayKey?: string;
  /** Local midnight of today; only for a page from an earlier day's file. */
  cutoffTs?: number;
  hasMoreOlder: boolean;
}

// ---- payloads ----------------------------------------------------------------------------------

/** Events that carry nothing. */
export type NoPayload = null;

export interface AttachmentCachedPayload {
  buddyUserId: number;
  /** The server's id, or the "in:" id the history entry of a received message got. */
  msgId: string;
  attachments: Attachment[];
}

export interface AuthRequiredPayload {
  reason: string;
}

export interface CachedMessagesPayload {
  buddyUserId: number;
  messages: CachedMessage[];
}

export interface ChatErrorPayload {
  message: string;
  /** The failed message's own id in the conversation window, when the message itself was not sent. */
  clientMsgId?: string;
}

export interface ToUserPayload {
  toUserId: number;
}

export interface BuddyPayload {
  buddyUserId: number;
}

export interface ChatRecvPayload {
  fromUserId: number;
  body: string;
  ts: number;
  /** May be empty. */
  msgId: string;
  attachments: Attachment[];
}

export interface ChatSendPayload {
  toUserId: number;
  /** Trimmed by the sender. */
  body: string;
  clientMsgId: string;
  /** As the uploads returned them. */
  attachments: Attachment[];
}

/** The main window has posted a "chat:send": the server's id and time (ms) of that message. */
export interface ChatSentPayload {
  toUserId: number;
  clientMsgId: string;
  msgId: string;
  ts: number;
}

/** A window that opens is told of its own sends the server has not confirmed. */
export interface ChatPendingPayload {
  buddyUserId: number;
  sends: {
    clientMsgId: string;
    body: string;
    attachments: Attachment[];
    ts: number;
    /** "sending": waiting for its answer; "unknown" or "failed": shown failed, its text to send again. */
    state: "sending" | "unknown" | "failed";
  }[];
}

export interface ChatTypingPayload {
  toUserId: number;
  isTyping: boolean;
}

export interface SessionPayload {
  sessionId: string;
}

export interface GroupHistoryPayload {
  sessionId: string;
  messages: GroupChatMessage[];
}

export interface GroupMessagePayload {
  sessionId: string;
  msgId: string;
  fromUserId: number;
  fromName: string;
  body: string;
  ts: number;
}

export interface GroupParticipantJoinedPayload {
  sessionId: string;
  userId: number;
  name: string;
  ts: number;
}

export interface GroupParticipantLeftPayload {
  sessionId: string;
  userId: number;
  name: string;
  reason: "left" | "disconnected";
  ts: number;
}

export interface GroupParticipantStatePayload {
  sessionId: string;
  userId: number;
  name: string;
  status: "active" | "pending";
  role: "creator" | "member";
  /** The time of sending. */
  ts: number;
}

export interface GroupRenamePayload {
  sessionId: string;
  /** Trimmed by the sender. */
  name: string;
}

export interface GroupRenamedPayload {
  sessionId: string;
  name: string;
  renamedByName: string;
  ts: number;
}

export interface GroupSendPayload {
  sessionId: string;
  /** Trimmed by the sender. */
  body: string;
  clientMsgId: string;
}

/** The main window's "group:send-failed" error while its socket is down; windows show it in the user's language. */
export const GROUP_SEND_NOT_CONNECTED = "Not connected to server";

export interface GroupSendFailedPayload {
  sessionId?: string;
  clientMsgId: string;
  error: string;
}

/** The server holds the group send named by `clientMsgId` as this message. */
export interface GroupSentPayload extends GroupMessagePayload {
  clientMsgId: string;
}

/** A group window's own sends still waiting or failed, told when it opens. */
export interface GroupPendingPayload {
  sessionId: string;
  sends: { clientMsgId: string; body: string; ts: number; state: "sending" | "unknown" | "failed" }[];
}

export interface I18nChangedPayload {
  lang: "en" | "da";
  ts: number;
}

/** Empty when the frame named no sender; it then goes to every window. */
export type NudgeRecvPayload = { fromUserId: number } | Record<string, never>;

export interface OpenUrlPayload {
  url: string;
}

export interface PresenceUpdatePayload {
  userId: number;
  state: string;
  note: string;
  nowPlaying: string;
  avatarVersion: number;
  /** The group window's initial data only. */
  device?: string;
  /** The socket frame's form only. */
  transitionToOnline?: boolean;
}

export interface RequestGroupHistoryPayload {
  sessionId: string;
  limit: number;
}

export interface StartGroupChatPayload {
  /** At least two. */
  selectedUserIds: number[];
}

export interface TypingUpdatePayload {
  fromUserId: number;
  isTyping: boolean;
}

export interface UserActivePayload {
  ts: number;
}

/** Every event with the payload its sender emits. */
export interface WindowEventPayloads {
  "activity:clear": NoPayload;
  "attachment:cached": AttachmentCachedPayload;
  "auth:required": AuthRequiredPayload;
  cachedMessages: CachedMessagesPayload;
  "chat:error": ChatErrorPayload;
  "chat:history": ChatHistoryReply;
  "chat:nudge": ToUserPayload;
  "chat:pending": ChatPendingPayload;
  "chat:read": BuddyPayload;
  "chat:recv": ChatRecvPayload;
  "chat:send": ChatSendPayload;
  "chat:sent": ChatSentPayload;
  "chat:typing": ChatTypingPayload;
  clearCachedMessages: BuddyPayload;
  "group:history": GroupHistoryPayload;
  "group:join": SessionPayload;
  "group:leave": SessionPayload;
  "group:message": GroupMessagePayload;
  "group:pending": GroupPendingPayload;
  "group:participant-joined": GroupParticipantJoinedPayload;
  "group:participant-left": GroupParticipantLeftPayload;
  "group:participant-state": GroupParticipantStatePayload;
  "group:read": SessionPayload;
  "group:rename": GroupRenamePayload;
  "group:renamed": GroupRenamedPayload;
  "group:send": GroupSendPayload;
  "group:send-failed": GroupSendFailedPayload;
  "group:sent": GroupSentPayload;
  "group:window-ready": SessionPayload;
  "i18n:changed": I18nChangedPayload;
  "nudge:recv": NudgeRecvPayload;
  "open:url": OpenUrlPayload;
  "presence:request": BuddyPayload;
  "presence:update": PresenceUpdatePayload;
  requestCachedMessages: BuddyPayload;
  requestChatHistory: ChatHistoryRequest;
  requestGroupHistory: RequestGroupHistoryPayload;
  "start-group-chat": StartGroupChatPayload;
  "typing:update": TypingUpdatePayload;
  "user:active": UserActivePayload;
}

export type PayloadOf<E extends WindowEventName> = WindowEventPayloads[E];
