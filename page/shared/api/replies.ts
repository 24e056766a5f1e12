// The server's reply records, read field by field where they arrive, with the defaults the socket
// frames get. A reply that is not of its record's shape (a list that is an object, a profile without
// an id) fails the call like a reply that is not JSON; an entry of a list that cannot be read is
// skipped, and the rest is used.
import {
  attachmentsField,
  groupUnreadMapFrom,
  isPlainObject,
  numberField,
  presenceFrom,
  textField,
  unreadMapFrom,
  type Fields,
} from "../fields";
import type {
  Attachment,
  Buddy,
  DefaultAvatar,
  GroupMessageHistory,
  GroupSession,
  Invite,
  Me,
  MessageHistoryPage,
  PendingRequest,
  SendMessageResult,
  ServerGroupMessage,
  ServerMessage,
  UnreadCounts,
} from "../types";

/** The failure of a reply of the wrong shape; its text reads as a failed call's (no raw detail shown). */
function unexpected(path: string): Error {
  return new Error(`Unexpected JSON reply from ${path}`);
}

/** A record reader: the record, or null when the value cannot be one. */
type Reader<T> = (value: Fields) => T | null;

function record<T>(path: string, reply: unknown, read: Reader<T>): T {
  const value = isPlainObject(reply) ? read(reply) : null;
  if (value === null) throw unexpected(path);
  return value;
}

function entries<T>(value: unknown, read: Reader<T>): T[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item) => {
    const entry = isPlainObject(item) ? read(item) : null;
    return entry === null ? [] : [entry];
  });
}

function list<T>(path: string, reply: unknown, read: Reader<T>): T[] {
  if (!Array.isArray(reply)) throw unexpected(path);
  return entries(reply, read);
}

const withUserId = <T>(userId: number, value: T): T | null => (userId === 0 ? null : value);

const me: Reader<Me> = (v) =>
  withUserId(numberField(v.userId), { userId: numberField(v.userId), displayName: textField(v.displayName), imId: textField(v.imId) });

const buddy: Reader<Buddy> = (v) =>
  withUserId(numberField(v.userId), { userId: numberField(v.userId), imId: textField(v.imId), displayName: textField(v.displayName) });

const pending: Reader<PendingRequest> = (v) =>
  withUserId(numberField(v.userId), {
    userId: numberField(v.userId),
    imId: textField(v.imId),
    displayName: textField(v.displayName),
    requestDirection: textField(v.requestDirection),
  });

function participants(value: unknown): Record<string, string> {
  if (!isPlainObject(value)) return {};
  return Object.fromEntries(Object.entries(value).map(([id, name]) => [id, textField(name)]));
}

const groupSession: Reader<GroupSession> = (v) => {
  const id = textField(v.id);
  if (id === "") return null;
  return {
    id,
    name: textField(v.name),
    participants: participants(v.participants),
    participantCount: numberField(v.participantCount),
    lastActivity: numberField(v.lastActivity),
    creatorId: numberField(v.creatorId),
  };
};

/** The fields a one-to-one and a group message share. */
const messageFields = (v: Fields): ServerGroupMessage => ({
  id: textField(v.id),
  fromUserId: numberField(v.fromUserId),
  body: textField(v.body),
  tsUnix: numberField(v.tsUnix),
});

const groupMessage: Reader<ServerGroupMessage> = messageFields;

const serverMessage: Reader<ServerMessage> = (v) => {
  const message = messageFields(v);
  return withUserId(message.fromUserId, { ...message, attachments: attachmentsField(v.attachments) });
};

/** A value the server sends as a number or as a text (a date, an id): kept as it is, else as a text. */
const numberOrText = (value: unknown) => (typeof value === "number" ? value : textField(value));

const invite: Reader<Invite> = (v) => {
  const code = textField(v.code);
  if (code === "") return null;
  return {
    code,
    expiresAt: numberOrText(v.expiresAt),
    usedAt: numberOrText(v.usedAt),
    usedByName: textField(v.usedByName),
    usedByUserId: numberField(v.usedByUserId),
  };
};

const defaultAvatar: Reader<DefaultAvatar> = (v) => ({
  id: numberOrText(v.id),
  name: textField(v.name),
  url: textField(v.url),
});

const attachment: Reader<Attachment> = (v) => attachmentsField([v])[0]!;

/** Each reply as its endpoint reads it, by the record it returns. */
export const readReply = {
  me: (path: string, reply: unknown) => record(path, reply, me),
  buddies: (path: string, reply: unknown) => list(path, reply, buddy),
  pending: (path: string, reply: unknown) => list(path, reply, pending),
  presence: (path: string, reply: unknown) => list(path, reply, presenceFrom),
  groupSessions: (path: string, reply: unknown) => list(path, reply, groupSession),
  unreadCounts: (path: string, reply: unknown): UnreadCounts =>
    record(path, reply, (v) => ({ unreadCounts: unreadMapFrom(v.unreadCounts) ?? {} })),
  groupUnreadCounts: (path: string, reply: unknown): UnreadCounts =>
    record(path, reply, (v) => ({ unreadCounts: groupUnreadMapFrom(v.unreadCounts) ?? {} })),
  messageHistory: (path: string, reply: unknown): MessageHistoryPage =>
    record(path, reply, (v) => ({ messages: entries(v.messages, serverMessage), hasMore: Boolean(v.hasMore) })),
  groupMessageHistory: (path: string, reply: unknown): GroupMessageHistory =>
    record(path, reply, (v) => ({ messages: entries(v.messages, groupMessage) })),
  sendResult: (path: string, reply: unknown): SendMessageResult =>
    record(path, reply, (v) => ({ msgId: textField(v.msgId), timestamp: numberField(v.timestamp) })),
  attachment: (path: string, reply: unknown) => record(path, reply, attachment),
  invite: (path: string, reply: unknown) => record(path, reply, invite),
  /** A reply without its list is an empty list (both endpoints have always answered so). */
  invites: (_path: string, reply: unknown) => entries(isPlainObject(reply) ? reply.invites : undefined, invite),
  defaultAvatars: (_path: string, reply: unknown) => entries(isPlainObject(reply) ? reply.items : undefined, defaultAvatar),
};
