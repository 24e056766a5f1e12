// The user's one-to-one sends from "chat:send" until the server's conversation says what became of
// them. A send is written to the pending sends before it is posted; a reply confirms it; a refusal fails
// it; an outcome that is unknown (the request may have reached the server: a network failure, a request
// given up, a reply lost, a server fault) is settled from the server's history before anything is shown
// failed. Any server page that reaches a window confirms the sends it holds first, so the server's copy
// takes the place of the row that waited for it. What is still pending when the socket opens (a send
// from an earlier run included) is settled then.
import { emit, emitTo } from "@velmo/event";
import {
  getMessageHistory as serverHistory,
  sendMessage as serverSend,
  serverTimeMs,
  WINDOW_EVENTS as E,
  type Attachment,
  type MessageHistoryPage,
  type SendMessageResult,
} from "../../shared";
import { REDIRECT_NOT_FOLLOWED } from "../../shared/api/http";
import { dateKeyFromTs, type HistoryEntry, type HistoryStore } from "../../desktop";
import { toHistoryEntry } from "../../desktop/historyQueries";
import { contentKey, matchSends, type PendingSend, type PendingSends } from "../../desktop/pendingSends";
import { chatLabel } from "../windows/specs";
import { cacheAndAnnounce } from "./cacheAttachments";

/** How many of the newest server messages a settlement looks through. */
export const SETTLE_PAGE = 50;

export interface SendTrackerDeps {
  pending: PendingSends;
  history: HistoryStore;
  sendMessage?: (toUserId: number, body: string, attachments: Attachment[]) => Promise<SendMessageResult>;
  getMessageHistory?: (buddyId: number, limit?: number) => Promise<MessageHistoryPage>;
  /** Sends a window the server's newest page, so that lines of one second take the server's order. */
  showServerPage(buddyUserId: number): void;
}

export interface SendTracker {
  /** The hub's "chat:send". */
  send(payload: { toUserId: number; body: string; attachments: Attachment[]; clientMsgId: string }): Promise<void>;
  /** A server page about to reach a window: the sends it holds are confirmed first. */
  confirmFrom(buddyUserId: number, entries: readonly HistoryEntry[]): Promise<void>;
  /** Settles every send not waiting for a reply of this run, asking the server once per buddy. */
  settleAll(): Promise<void>;
  /** Tells a window that opens of its sends still waiting or failed; a failed one is told once. */
  announce(buddyUserId: number): Promise<void>;
}

/** Whether a failure is the server's (or a proxy's) refusal, after which it does not hold the message. */
function refused(error: unknown): boolean {
  const message = error instanceof Error ? error.message : "";
  return /^[1-4]\d\d( |$)/.test(message) || message === REDIRECT_NOT_FOLLOWED || message === "missing token";
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : "Failed to send message");
const quietly = (p: Promise<unknown>) => void p.catch(() => {});
const sameSend = (a: PendingSend, b: PendingSend) => a.clientMsgIds[0] === b.clientMsgIds[0];

export function createSendTracker(deps: SendTrackerDeps): SendTracker {
  const { pending, history } = deps;
  const post = deps.sendMessage ?? serverSend;
  const askServer = deps.getMessageHistory ?? serverHistory;
  // Server ids already given to a send: one message confirms one send.
  const claimed = new Set<string>();
  // By first client id: sends whose request is still out, sends made in this run, sends confirmed.
  const inFlight = new Set<string>();
  const madeHere = new Set<string>();
  const confirmed = new Set<string>();

  const drop = (send: PendingSend) => pending.change((list) => list.filter((s) => !sameSend(s, send)));
  const put = (send: PendingSend) => pending.change((list) => [...list.filter((s) => !sameSend(s, send)), send]);

  function tellFailed(send: PendingSend, error: unknown, ids = send.clientMsgIds) {
    console.error("[MainWindow] Failed to send message:", error);
    for (const clientMsgId of ids) {
      quietly(emitTo(chatLabel(send.toUserId), E.CHAT_ERROR, { message: errorText(error), clientMsgId }));
    }
  }

  /** The server holds the send as `entry`: stored, its rows told, its pictures cached. */
  async function confirm(send: PendingSend, entry: Pick<HistoryEntry, "id" | "ts">): Promise<void> {
    const { toUserId, body, attachments } = send;
    const { id: msgId, ts } = entry;
    claimed.add(msgId);
    inFlight.delete(send.clientMsgIds[0]!);
    confirmed.add(send.clientMsgIds[0]!);
    console.log("[MainWindow] Message sent via HTTP, msgId: " + msgId);
    // The row first: whatever the window is shown next may hold the server's copy.
    for (const clientMsgId of send.clientMsgIds) {
      quietly(emitTo(chatLabel(toUserId), E.CHAT_SENT, { toUserId, clientMsgId, msgId, ts }));
    }
    await drop(send).catch(() => {});
    try {
      await history.appendHistory(toUserId, { id: msgId, dir: "out", body, ts, attachments });
    } catch (error) {
      // The server holds the message: only the error line says that the local copy was not written.
      console.error("[MainWindow] Failed to send message:", error);
      quietly(emitTo(chatLabel(toUserId), E.CHAT_ERROR, { message: errorText(error) }));
      return;
    }
    if (attachments.length > 0) void cacheAndAnnounce(history, toUserId, msgId, attachments, ts);
    if (await sharesItsSecond(toUserId, msgId, ts)) deps.showServerPage(toUserId);
  }

  /** Whether another stored message has the confirmed one's server second, whose order only the server knows. */
  async function sharesItsSecond(buddy: number, msgId: string, ts: number): Promise<boolean> {
    const second = Math.floor(ts / 1000);
    const day = await history.ensureHistoryLoaded(buddy, dateKeyFromTs(ts)).catch(() => []);
    return day.some((e) => e.id !== msgId && Math.floor(Number(e.ts) / 1000) === second);
  }

  /** Confirms the sends the page holds; gives back the ones it does not. */
  async function confirmIn(sends: PendingSend[], entries: readonly HistoryEntry[]): Promise<PendingSend[]> {
    const pairs = matchSends(sends, entries, claimed);
    for (const [send, entry] of pairs) await confirm(send, entry);
    const found = new Set(pairs.map(([send]) => send));
    return sends.filter((s) => !found.has(s));
  }

  /** The server's newest messages with the buddy as history entries, or null when it cannot be asked. */
  async function newestAtServer(buddy: number): Promise<HistoryEntry[] | null> {
    try {
      const page = await askServer(buddy, SETTLE_PAGE);
      return (Array.isArray(page?.messages) ? page.messages : []).map((m) => toHistoryEntry(m, buddy));
    } catch (error) {
      console.warn(`[MainWindow] Could not ask the server about sends to ${buddy}:`, error);
      return null;
    }
  }

  /** Asks the server about sends of unknown outcome: "held" (confirmed), "absent" or "unknown". */
  async function settle(sends: PendingSend[]): Promise<Map<PendingSend, "held" | "absent" | "unknown">> {
    const outcome = new Map<PendingSend, "held" | "absent" | "unknown">();
    const entries = sends.length > 0 ? await newestAtServer(sends[0]!.toUserId) : [];
    if (entries === null) {
      for (const send of sends) outcome.set(send, "unknown");
      return outcome;
    }
    const absent = new Set(await confirmIn(sends, entries));
    for (const send of sends) outcome.set(send, absent.has(send) ? "absent" : "held");
    return outcome;
  }

  /** A send of content that already failed or went unanswered: one message, whichever id it was sent under. */
  async function sendAgain(earlier: PendingSend, clientMsgId: string): Promise<PendingSend | null> {
    const joined = { ...earlier, clientMsgIds: [...earlier.clientMsgIds, clientMsgId] };
    await put(joined);
    if (earlier.state === "unknown") {
      const outcome = (await settle([joined])).get(joined);
      if (outcome === "held") return null;
      if (outcome === "unknown") {
        tellFailed(joined, new Error("Failed to send message"), [clientMsgId]);
        return null;
      }
    }
    // Not at the server: the earlier rows stay failed, this one is a new send.
    return { ...earlier, clientMsgIds: [clientMsgId] };
  }

  /** The sends that no request of this run waits for and that are not known to have failed. */
  const unsettled = async () => (await pending.list()).filter((s) => !inFlight.has(s.clientMsgIds[0]!) && s.state !== "failed");
  let settling: Promise<void> = Promise.resolve();

  /** Settles one buddy's sends; one the server does not hold is failed. */
  async function settleFor(sends: PendingSend[]): Promise<void> {
    if (sends.length === 0) return;
    for (const [send, result] of await settle(sends)) {
      if (result !== "absent") continue;
      // Its window shows it failed already; one from an earlier run is shown so when its window opens.
      if (madeHere.has(send.clientMsgIds[0]!)) await drop(send).catch(() => {});
      else await put({ ...send, state: "failed" }).catch(() => {});
    }
  }

  return {
    async send({ toUserId, body, attachments, clientMsgId }) {
      const id = clientMsgId || `send:${toUserId}:${Date.now()}`;
      const key = contentKey(body, attachments);
      const earlier = (await pending.list()).find(
        (s) => s.toUserId === toUserId && s.state !== "sending" && contentKey(s.body, s.attachments) === key,
      );
      let send: PendingSend | null = { clientMsgIds: [id], toUserId, body, attachments, ts: 0, state: "sending" };
      if (earlier) {
        send = await sendAgain(earlier, id);
        if (!send) return;
        await drop(earlier).catch(() => {});
      }
      send = { ...send, ts: Date.now(), state: "sending" };
      inFlight.add(id);
      madeHere.add(id);
      // On disk before it leaves: a send that the end of the program interrupts is found at the next start.
      await put(send).catch(() => {});
      let result: SendMessageResult;
      try {
        result = await post(toUserId, body, attachments);
      } catch (error) {
        inFlight.delete(id);
        // A page may have confirmed it meanwhile.
        if (confirmed.has(id)) return;
        if (refused(error)) {
          await drop(send).catch(() => {});
          tellFailed(send, error);
          return;
        }
        // Not in the history yet is no proof: the server may still be handling the request. The row is
        // failed, and a later page that holds the message turns it into the sent one.
        const outcome = (await settle([send])).get(send);
        if (outcome === "held") return;
        await put({ ...send, state: "unknown" }).catch(() => {});
        tellFailed(send, error);
        return;
      }
      if (confirmed.has(id)) return;
      await confirm(send, { id: String(result.msgId ?? ""), ts: serverTimeMs(result.timestamp) });
    },

    async confirmFrom(buddyUserId, entries) {
      const sends = (await pending.list()).filter((s) => s.toUserId === buddyUserId);
      if (sends.length > 0) await confirmIn(sends, entries);
    },

    settleAll() {
      settling = (async () => {
        const open = await unsettled();
        for (const buddy of new Set(open.map((s) => s.toUserId))) await settleFor(open.filter((s) => s.toUserId === buddy));
      })().catch(() => {});
      return settling;
    },

    async announce(buddyUserId) {
      // What the start's settlement has not reached yet is settled first, so the window shows the outcome.
      await settling;
      await settleFor((await unsettled()).filter((s) => s.toUserId === buddyUserId)).catch(() => {});
      const sends = (await pending.list()).filter((s) => s.toUserId === buddyUserId);
      if (sends.length === 0) return;
      quietly(
        emit(E.CHAT_PENDING, {
          buddyUserId,
          sends: sends.map((s) => ({ clientMsgId: s.clientMsgIds.at(-1), body: s.body, attachments: s.attachments, ts: s.ts, state: s.state })),
        }),
      );
      // A failed send has been shown; it leaves the file, and the window keeps its row and text.
      const failed = sends.filter((s) => s.state === "failed");
      if (failed.length > 0) await pending.change((list) => list.filter((s) => !failed.some((f) => sameSend(f, s))));
    },
  };
}
