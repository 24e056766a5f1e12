// Turning the main window's answers into lines of the conversation list.
import {
  cachedMessageId,
  dividerId,
  historyEntryId,
  nudgeLineId,
  receivedMessageId,
  type ChatMessage,
} from "./chatModel";
import { asObject, list, num, readAttachments, text } from "./payload";

/** The buddy's messages the main window cached while no window showed them; empty bodies are dropped. */
export function cachedLines(buddyUserId: number, messages: unknown, now: number): ChatMessage[] {
  return list(messages).flatMap((item) => {
    const entry = asObject(item);
    const body = text(entry.body);
    if (body === "") return [];
    const ts = num(entry.ts);
    return [{ id: cachedMessageId(buddyUserId, ts, body), from: "buddy" as const, body, ts: ts || now }];
  });
}

export interface HistoryNames {
  myName: string;
  buddyName: string;
}

/**
 * A history page as lines to prepend: a divider first when the page comes from the local files, then the
 * entries in their order. Stored nudges become nudge lines named with the fixed words when no name is known.
 */
export function historyLines(
  buddyUserId: number,
  reply: Record<string, unknown>,
  names: HistoryNames,
  now: number,
  startOfToday: number,
): ChatMessage[] {
  const messages = list(reply.messages);
  if (messages.length === 0) return [];
  const lines: ChatMessage[] = [];
  if (reply.isFallback === true) {
    const cutoff = num(reply.cutoffTs) || startOfToday;
    const dayKey = text(reply.dayKey);
    lines.push({
      id: dividerId(buddyUserId, cutoff),
      from: "system",
      body: "",
      ts: cutoff,
      system: dayKey ? { kind: "historyDivider", dayKey } : { kind: "historyDivider" },
    });
  }
  for (const item of messages) {
    const entry = asObject(item);
    const ts = num(entry.ts);
    const out = entry.dir === "out";
    const id = text(entry.id) || historyEntryId(buddyUserId, ts);
    if (entry.messageType === "nudge") {
      lines.push({
        id,
        from: "system",
        body: "",
        ts: ts || now,
        system: out
          ? { kind: "nudgeOut", name: names.myName || "You" }
          : { kind: "nudgeIn", name: names.buddyName || "Buddy" },
      });
      continue;
    }
    lines.push({
      id,
      from: out ? "me" : "buddy",
      body: text(entry.body),
      ts: ts || now,
      attachments: readAttachments(entry.attachments),
    });
  }
  return lines;
}

/** The user's own sends the main window has no confirmation of: waiting rows, or failed ones. */
export function pendingLines(sends: unknown): ChatMessage[] {
  return list(sends).flatMap((item) => {
    const send = asObject(item);
    const id = text(send.clientMsgId);
    const body = text(send.body);
    const attachments = readAttachments(send.attachments);
    if (id === "" || (body === "" && attachments.length === 0)) return [];
    const waiting = send.state === "sending";
    return [{ id, from: "me" as const, body, ts: num(send.ts), attachments, ...(waiting ? { pending: true } : { failed: true }) }];
  });
}

/** A message relayed from the socket, or null when it carries neither text nor attachments. */
export function receivedLine(payload: Record<string, unknown>, now: number): ChatMessage | null {
  const body = text(payload.body);
  const attachments = readAttachments(payload.attachments);
  if (body === "" && attachments.length === 0) return null;
  const ts = num(payload.ts) || now;
  const id = text(payload.msgId) || receivedMessageId(num(payload.fromUserId), ts);
  return { id, from: "buddy", body, ts, attachments };
}

export function nudgeLine(direction: "in" | "out", buddyUserId: number, name: string, now: number): ChatMessage {
  return {
    id: nudgeLineId(direction, buddyUserId, now),
    from: "system",
    body: "",
    ts: now,
    system: { kind: direction === "in" ? "nudgeIn" : "nudgeOut", name },
  };
}
