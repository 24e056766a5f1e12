// The conversation list of one window: its lines, the ids the window makes for them, and the merge that
// keeps the list free of duplicates and in time order. Nothing here keeps state.
import type { Attachment } from "../shared/types";
import { tiesInOrderOf } from "../shared/serverOrder";
import { ATTACHMENT_ONLY_BODY } from "../shared/windowEvents";

export type ChatSender = "me" | "buddy" | "system";

export interface ChatSystemInfo {
  kind: "historyDivider" | "nudgeIn" | "nudgeOut";
  /** Nudge lines: the name put into the line's text. */
  name?: string;
  /** Dividers: the day (YYYY-MM-DD) whose stored history was loaded. */
  dayKey?: string;
}

export interface ChatMessage {
  id: string;
  from: ChatSender;
  /** Empty for dividers and for the nudge lines the window makes. */
  body: string;
  ts: number;
  attachments?: Attachment[];
  system?: ChatSystemInfo;
  /** The user's own message that the server does not hold. */
  failed?: boolean;
  /** The user's own message waiting for the server's answer. */
  pending?: boolean;
}

export const DIVIDER_ID_PREFIX = "sys:history:divider:";
export const CACHED_ID_PREFIX = "cached:";

/** A history entry that came without an id. */
export const historyEntryId = (buddyUserId: number, ts: number | undefined): string => `h:${buddyUserId}:${ts || 0}`;

/** A received message without a message id; the same form the main window stores. */
export const receivedMessageId = (fromUserId: number, ts: number): string => `in:${fromUserId}:${ts}`;

/** A message from the main window's cached list; the body prefix is counted in UTF-16 code units. */
export const cachedMessageId = (buddyUserId: number, ts: number | undefined, body: string): string =>
  `${CACHED_ID_PREFIX}${buddyUserId}:${ts || 0}:${body.slice(0, 32)}`;

export const dividerId = (buddyUserId: number, cutoffTs: number): string => `${DIVIDER_ID_PREFIX}${buddyUserId}:${cutoffTs}`;

export const nudgeLineId = (direction: "in" | "out", buddyUserId: number, ts: number): string =>
  `sys:nudge:${direction}:${buddyUserId}:${ts}`;

/** A random UUID where the platform offers one, else "c_<ms>_<hex digits of a random fraction>". */
export function newClientMsgId(): string {
  const source = globalThis.crypto as Crypto | undefined;
  if (typeof source?.randomUUID === "function") return source.randomUUID();
  return `c_${Date.now()}_${Math.random().toString(16).slice(2)}`;
}

// Ids made for lines that carry no server id: cached, stored without id, received without id, system.
const LOCAL_ID_PREFIXES = [CACHED_ID_PREFIX, "h:", "in:", "sys:"];

/** A line made from a cached, id-less or system record: it gives way to the server's copy of it. */
export const isLocalLine = (message: ChatMessage): boolean => LOCAL_ID_PREFIXES.some((p) => message.id.startsWith(p));

/**
 * What a line says in the terms its cached copy keeps: sender, time, body (a message without text reads
 * as the cached "[attachment]") and the system line's parts. Attachments are left out, since the cached
 * copy has none.
 */
export function messageDedupKey(message: ChatMessage): string {
  const body = message.body || (message.from === "system" ? "" : ATTACHMENT_ONLY_BODY);
  return [
    message.from,
    String(message.ts || 0),
    body,
    message.system?.kind ?? "",
    message.system?.name ?? "",
    message.system?.dayKey ?? "",
  ].join("::");
}

/**
 * A new list with the incoming lines whose id is new ("prepend" puts them before the present ones),
 * sorted by time; lines of equal time keep that order. The content key pairs only a local line with
 * another line: a local line is dropped when a line that says the same is present, and a server line
 * takes the place of the local line that says the same. Two server lines are always two lines. The
 * lists passed in are not changed.
 */
export function mergeMessages(
  existing: readonly ChatMessage[],
  incoming: readonly ChatMessage[],
  mode: "append" | "prepend" = "append",
): ChatMessage[] {
  const ids = new Set(existing.map((m) => m.id));
  const keys = new Set<string>();
  const localByKey = new Map<string, ChatMessage>();
  for (const line of existing) {
    const key = messageDedupKey(line);
    keys.add(key);
    if (isLocalLine(line)) localByKey.set(key, line);
  }
  const replaced = new Set<ChatMessage>();
  const added: ChatMessage[] = [];
  for (const line of incoming) {
    if (ids.has(line.id)) continue;
    const key = messageDedupKey(line);
    if (isLocalLine(line)) {
      if (keys.has(key)) continue;
      localByKey.set(key, line);
    } else {
      const local = localByKey.get(key);
      if (local) {
        replaced.add(local);
        localByKey.delete(key);
      }
    }
    ids.add(line.id);
    keys.add(key);
    added.push(line);
  }
  const kept = (list: readonly ChatMessage[]) => (replaced.size === 0 ? list : list.filter((m) => !replaced.has(m)));
  const merged = sortByTime(mode === "prepend" ? [...kept(added), ...kept(existing)] : [...kept(existing), ...kept(added)]);
  return tiesInOrderOf(merged, incoming, (m) => m.from !== "system");
}

/**
 * The user's own copy of a sent message once the main window has posted it: it takes the server's id
 * and time, so that the stored and server copies match it by id; it goes when one of them is shown already.
 */
export function confirmSent(messages: ChatMessage[], clientMsgId: string, msgId: string, ts: number): ChatMessage[] {
  const own = messages.find((m) => m.id === clientMsgId && m.from === "me");
  if (!own || msgId === "") return messages;
  if (messages.some((m) => m.id === msgId)) return messages.filter((m) => m !== own);
  const { pending: _pending, failed: _failed, ...sent } = own;
  return sortByTime(messages.map((m) => (m === own ? { ...sent, id: msgId, ts: ts || m.ts } : m)));
}

/** The user's own copy of a message whose send failed, marked so; a line the server confirmed stays as it is. */
export function markSendFailed(messages: ChatMessage[], clientMsgId: string): ChatMessage[] {
  if (clientMsgId === "" || !messages.some((m) => m.id === clientMsgId && m.from === "me")) return messages;
  return messages.map((m) => (m.id === clientMsgId && m.from === "me" ? { ...m, pending: false, failed: true } : m));
}

/** Stable sort by time; a missing time counts as 0. */
export function sortByTime(messages: readonly ChatMessage[]): ChatMessage[] {
  return [...messages].sort((a, b) => (a.ts || 0) - (b.ts || 0));
}

/** The URL-decoded value of a query parameter of the window's URL, or "". */
export function getQueryParam(name: string): string {
  return new URLSearchParams(window.location.search).get(name) ?? "";
}

/** The document is visible and has the input focus. */
export function isWindowActive(): boolean {
  return document.visibilityState === "visible" && document.hasFocus();
}
