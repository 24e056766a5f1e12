import type {
  Attachment,
  AvatarImage,
  Buddy,
  DefaultAvatar,
  GroupMessageHistory,
  GroupSession,
  Invite,
  Me,
  MessageHistoryPage,
  PendingRequest,
  PresenceInfo,
  SendMessageResult,
  UnreadCounts,
} from "../types";
import { LONG_REQUEST_LIMIT_MS } from "./deadline";
import { apiFetch, authorizedFetch } from "./http";
import { readReply } from "./replies";

type ReplyReader<T> = (path: string, reply: unknown) => T;

const json = (response: Response): Promise<unknown> => response.json();

async function getJson<T>(path: string, read: ReplyReader<T>): Promise<T> {
  return read(path, await apiFetch(path, {}, json));
}

function sendJson(method: string, path: string, body?: unknown): Promise<unknown> {
  const init: RequestInit = { method };
  if (body !== undefined) init.body = JSON.stringify(body);
  return apiFetch(path, init, json);
}

async function sendNoReply(method: string, path: string, body: unknown): Promise<void> {
  await apiFetch(path, { method, body: JSON.stringify(body) });
}

function withQuery(path: string, query: URLSearchParams): string {
  const text = query.toString();
  return text ? `${path}?${text}` : path;
}

export async function uploadAttachment(file: Blob): Promise<Attachment> {
  const form = new FormData();
  form.append("file", file);
  const options = { noStore: false, limitMs: LONG_REQUEST_LIMIT_MS };
  return readReply.attachment("/attachments", await authorizedFetch("/attachments", { method: "POST", body: form }, options, json));
}

export const listBuddies = (): Promise<Buddy[]> => getJson("/buddies", readReply.buddies);
export const listPending = (): Promise<PendingRequest[]> => getJson("/buddies/pending", readReply.pending);
export const requestBuddy = (imId: string): Promise<void> => sendNoReply("POST", "/buddies/request", { imId });
export const acceptBuddy = (fromUserId: number): Promise<void> => sendNoReply("POST", "/buddies/accept", { fromUserId });
export const declineBuddy = (fromUserId: number): Promise<void> => sendNoReply("POST", "/buddies/decline", { fromUserId });

export const getMe = (): Promise<Me> => getJson("/me", readReply.me);
export const updateMe = (displayName: string): Promise<void> => sendNoReply("PUT", "/me", { displayName });

/** The user's avatar; the version is sent only when it reads as a number above 0. */
export async function fetchUserAvatar(userId: number | string, avatarVersion?: number | string | null): Promise<AvatarImage> {
  const path = `/users/${userId}/avatar`;
  const version = Number(avatarVersion);
  const url = version > 0 ? `${path}?v=${encodeURIComponent(String(avatarVersion))}` : path;
  return authorizedFetch(url, {}, { noStore: true, reportPath: path }, (response) => response.blob());
}

export const listDefaultAvatars = (): Promise<DefaultAvatar[]> => getJson("/avatars/defaults", readReply.defaultAvatars);

export const setDefaultAvatar = (id: string | number): Promise<unknown> => sendJson("PUT", "/me/avatar/default", { id });

export const sendMessage = async (toUserId: number, body: string, attachments: Attachment[] = []): Promise<SendMessageResult> =>
  readReply.sendResult("/messages", await sendJson("POST", "/messages", { toUserId, body, attachments }));

/** A page of one-to-one history; `before` is a message id, only older messages are returned. */
export function getMessageHistory(buddyId: number | string, limit?: number, before?: string): Promise<MessageHistoryPage> {
  const query = new URLSearchParams({ buddyId: String(buddyId) });
  if (limit) query.set("limit", String(limit));
  if (before) query.set("before", before);
  return getJson(withQuery("/messages/history", query), readReply.messageHistory);
}

export const getUnreadCounts = (): Promise<UnreadCounts> => getJson("/messages/unread-counts", readReply.unreadCounts);
export const markAsRead = (buddyId: number): Promise<unknown> => sendJson("POST", "/messages/mark-read", { buddyId });
export const getAllPresence = (): Promise<PresenceInfo[]> => getJson("/presence/all", readReply.presence);

export const listGroupSessions = (): Promise<GroupSession[]> => getJson("/group-sessions", readReply.groupSessions);

export function getGroupMessageHistory(sessionId: string, limit?: number): Promise<GroupMessageHistory> {
  const query = new URLSearchParams({ sessionId: String(sessionId) });
  if (limit) query.set("limit", String(limit));
  return getJson(withQuery("/group-messages/history", query), readReply.groupMessageHistory);
}

export const getGroupUnreadCounts = (): Promise<UnreadCounts> =>
  getJson("/group-messages/unread-counts", readReply.groupUnreadCounts);
export const markGroupAsRead = (sessionId: string): Promise<unknown> =>
  sendJson("POST", "/group-messages/mark-read", { sessionId });
export const leaveGroupSession = (sessionId: string): Promise<unknown> =>
  sendJson("POST", "/group-sessions/leave", { sessionId });

export const listMyInvites = (): Promise<Invite[]> => getJson("/invites", readReply.invites);

export const createInvite = async (): Promise<Invite> => readReply.invite("/invites", await sendJson("POST", "/invites"));

export async function revokeInvite(code: string): Promise<void> {
  await apiFetch(`/invites?code=${encodeURIComponent(code)}`, { method: "DELETE" });
}
