// The conversation list of one window: its lines, the ids the window makes for them, and the merge that
// keeps the list free of duplicates and in time order. Nothing here keeps state.
import type { Attachment } from "../shared/types";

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

/** The identities of the attachments (id, else sha256, else file name), sorted and joined with "|". */
export function attachmentKey(attachments: readonly Attachment[] | undefined): string {
  if (!attachments?.length) return "";
  return attachments
    .map((a) => a.id || a.sha256 || a.filename || "")
    .filter((identity) => identity !== "")
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .join("|");
}

/** What a line says, independent of its id: two lines with the same key show the same thing. */
export function messageDedupKey(message: ChatMessage): string {
  return [
    message.from,
    String(message.ts || 0),
    message.body ?? "",
    message.system?.kind ?? "",
    message.system?.name ?? "",
    message.system?.dayKey ?? "",
    attachmentKey(message.attachments),
  ].join("::");
}

/**
 * A new list with the incoming lines whose id and content are both new ("prepend" puts them before the
 * present ones), sorted by time; lines of equal time keep that order. The lists passed in are not changed.
 */
export function mergeMessages(
  existing: readonly ChatMessage[],
  incoming: readonly ChatMessage[],
  mode: "append" | "prepend" = "append",
): ChatMessage[] {
  const ids = new Set(existing.map((m) => m.id));
  const keys = new Set(existing.map(messageDedupKey));
  const added: ChatMessage[] = [];
  for (const line of incoming) {
    const key = messageDedupKey(line);
    if (ids.has(line.id) || keys.has(key)) continue;
    ids.add(line.id);
    keys.add(key);
    added.push(line);
  }
  return sortByTime(mode === "prepend" ? [...added, ...existing] : [...existing, ...added]);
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
