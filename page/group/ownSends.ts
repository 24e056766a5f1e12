// The group window's rows of the user's own sends: a row waits ("Sending…") from Enter until the main
// window says the server holds it (its row becomes the server's copy) or that it failed. Whether a send
// is at the server is the main window's to say; the window only shows it.
import { addGroupMessage, type GroupChatMessage } from "./groupMessages";

export type OwnSendState = "sending" | "failed";

/** A row of the user's own send, named by its client id until the server's copy takes its place. */
export function ownSendLine(clientMsgId: string, fromUserId: number, fromName: string, body: string, ts: number, state: OwnSendState): GroupChatMessage {
  return { id: clientMsgId, fromUserId, fromName, body, ts, ...(state === "sending" ? { pending: true } : { failed: true }) };
}

export const isOwnSendLine = (m: GroupChatMessage) => m.pending === true || m.failed === true;

/** Adds the rows of sends not shown yet. */
export function addOwnSends(current: GroupChatMessage[], lines: readonly GroupChatMessage[]): GroupChatMessage[] {
  return lines.reduce((list, line) => addGroupMessage(list, line), current);
}

/** The send's row becomes the server's copy (or goes, where that copy is shown already). */
export function confirmOwnSend(current: GroupChatMessage[], clientMsgId: string, copy: GroupChatMessage): GroupChatMessage[] {
  if (!current.some((m) => m.id === clientMsgId)) return addGroupMessage(current, copy);
  const without = current.filter((m) => m.id !== clientMsgId);
  return addGroupMessage(without, copy);
}

export function markOwnSendFailed(current: GroupChatMessage[], clientMsgId: string): GroupChatMessage[] {
  if (!current.some((m) => m.id === clientMsgId && m.pending)) return current;
  return current.map((m) => (m.id === clientMsgId ? { ...m, pending: false, failed: true } : m));
}

/**
 * The client id of the row an echo of the user's own message takes the place of: the oldest waiting or
 * failed row of the same text (the main window then confirms the same send), or null.
 */
export function rowForEcho(current: readonly GroupChatMessage[], echo: GroupChatMessage): string | null {
  if (current.some((m) => m.id === echo.id)) return null;
  return current.find((m) => isOwnSendLine(m) && m.fromUserId === echo.fromUserId && m.body === echo.body)?.id ?? null;
}
