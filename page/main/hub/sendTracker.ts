// The one owner of the user's one-to-one sends in the main window, for one account. Every send is a
// record in the account's pending sends (see pendingSends.ts), written before it leaves; each answer
// moves it by one transition: a reply confirms it, a refusal fails it, an outcome that is unknown (the
// request may have reached the server) is settled from the server's conversation, and asked about again
// without the user until the server holds it. Any server page that reaches a window confirms the sends
// it holds first, so the server's copy takes the place of the row that waited for it. What is still open
// when the socket opens (a send from an earlier run included) is settled then.
//
// The settlements and transitions of one conversation run one after the other. A tracker belongs to the
// account it was made for: once disposed, or once another account is signed in, nothing it started
// writes a file, tells a window or touches a composer.
import { emit, emitTo } from "@velmo/event";
import { getAllWindows } from "@velmo/window";
import {
  getGroupMessageHistory as serverGroupHistory,
  getMessageHistory as serverHistory,
  sendMessage as serverSend,
  serverTimeMs,
  WINDOW_EVENTS as E,
  type Attachment,
  type GroupMessageHistory,
  type MessageHistoryPage,
  type SendMessageResult,
} from "../../shared";
import { REDIRECT_NOT_FOLLOWED } from "../../shared/api/http";
import { GROUP_SEND_NOT_CONNECTED } from "../../shared/windowEvents";
import { dateKeyFromTs, type HistoryStore } from "../../desktop";
import { toHistoryEntry } from "../../desktop/historyQueries";
import {
  confirmedAs,
  contentKey,
  conversationOf,
  isOpen,
  lacking,
  matchSends,
  sameSend,
  sentAgain,
  unanswered,
  type OpenSend,
  type PendingSend,
  type PendingSends,
  type ServerStretch,
} from "../../desktop/pendingSends";
import { groupMsgSendFrame, type SocketFrame } from "../protocol";
import { chatLabel, groupLabel } from "../windows/specs";
import { cacheAndAnnounce } from "./cacheAttachments";

/** The page size a settlement reads the server's conversation in, back to each send's last known message. */
export const SETTLE_PAGE = 250;
/** How long after an unanswered settlement the server is asked again, in turn; then not before the socket reopens. */
export const REASK_MS = [5_000, 30_000, 30_000, 30_000];
/** How long a group send waits for its echo before the server's group history is asked. */
export const ECHO_WAIT_MS = 3000;
/** How many of a group's newest messages a settlement reads (the server gives no earlier page). */
export const GROUP_SETTLE_PAGE = 1000;

/** The realtime socket a group send goes out on. */
export interface GroupSendSocket {
  isOpen(): boolean;
  send(frame: SocketFrame<object>): boolean;
}

export interface SendTrackerDeps {
  pending: PendingSends;
  history: HistoryStore;
  /** The account signed in now: while it is not the tracker's, the tracker does nothing. */
  currentOwner(): number;
  sendMessage?: (toUserId: number, body: string, attachments: Attachment[]) => Promise<SendMessageResult>;
  getMessageHistory?: (buddyId: number, limit?: number, before?: string) => Promise<MessageHistoryPage>;
  /** Whether the window with this label is open (it then shows what it is told). */
  windowOpen?: (label: string) => Promise<boolean>;
  reaskMs?: readonly number[];
  getGroupMessageHistory?: (sessionId: string, limit?: number) => Promise<GroupMessageHistory>;
  /** The socket of the main window, for group sends; without it a group send is refused. */
  socket?: GroupSendSocket;
  /** The signed-in user's own id and display name, for the group copies it confirms. */
  me?: () => { userId: number; displayName: string } | null;
  echoWaitMs?: number;
  /** Sends a window the server's newest page, so that lines of one second take the server's order. */
  showServerPage(buddyUserId: number): void;
}

/** A group message as the main window receives it. */
export interface GroupCopy {
  id: string;
  fromUserId: number;
  body: string;
  ts: number;
}

export interface SendTracker {
  /** The hub's "chat:send". */
  send(payload: { toUserId: number; body: string; attachments: Attachment[]; clientMsgId: string }): Promise<void>;
  /** A server page about to reach a window: the sends it holds are confirmed first. */
  confirmFrom(buddyUserId: number, entries: readonly ServerStretch["entries"][number][]): Promise<void>;
  /** Settles every open send no request of this run waits for, asking the server once per conversation. */
  settleAll(): Promise<void>;
  /** Tells a window that opens of its sends still waiting or failed; a failed one is told once. */
  announce(buddyUserId: number): Promise<void>;
  /** The hub's "group:send". */
  sendToGroup(payload: { sessionId: string; body: string; clientMsgId: string }): Promise<void>;
  /** A group history batch about to reach the window: the sends it holds are confirmed first. */
  confirmGroup(sessionId: string, messages: readonly GroupCopy[]): Promise<void>;
  /** The echo of one of the user's own group messages. */
  groupEcho(sessionId: string, message: GroupCopy): Promise<void>;
  /** Tells a group window that opens of its sends still waiting or failed; a failed one is told once. */
  announceGroup(sessionId: string): Promise<void>;
  /** The main window unmounts or the account changes: nothing started here acts any more. */
  dispose(): void;
}

/** Whether a failure is the server's (or a proxy's) refusal, after which it does not hold the message. */
function refused(error: unknown): boolean {
  const message = error instanceof Error ? error.message : "";
  return /^[1-4]\d\d( |$)/.test(message) || message === REDIRECT_NOT_FOLLOWED || message === "missing token";
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : "Failed to send message");
const quietly = (p: Promise<unknown>) => void p.catch(() => {});

async function anyWindowOpen(label: string): Promise<boolean> {
  return (await getAllWindows().catch(() => [])).some((w) => w.label === label);
}

/** Confirmed records are kept only as claims: while another send of their conversation is open. */
function withoutSpentClaims(list: PendingSend[]): PendingSend[] {
  const open = new Set(list.filter(isOpen).map(conversationOf));
  const next = list.filter((s) => s.state !== "confirmed" || open.has(conversationOf(s)));
  return next.length === list.length ? list : next;
}

/** Applies `transition` to the record of `send` as it is in the list now. */
const moved = (send: PendingSend, transition: (current: PendingSend) => PendingSend) => (list: PendingSend[]) =>
  list.map((s) => (sameSend(s, send) ? transition(s) : s));

export function createSendTracker(deps: SendTrackerDeps): SendTracker {
  const { pending, history } = deps;
  const ownerId = pending.ownerId;
  const post = deps.sendMessage ?? serverSend;
  const askServer = deps.getMessageHistory ?? serverHistory;
  const windowOpen = deps.windowOpen ?? anyWindowOpen;
  const reaskMs = deps.reaskMs ?? REASK_MS;
  let disposed = false;
  const live = () => !disposed && ownerId > 0 && deps.currentOwner() === ownerId;
  // By first client id: sends whose request of this run is still out, and sends made in this run.
  const inFlight = new Set<string>();
  const madeHere = new Set<string>();
  // Sends whose row a window has been given (its own send, or announced when it opened).
  const inWindow = new Set<string>();

  // One run after the other per conversation: no settlement reads what another is about to change.
  const runs = new Map<string, Promise<unknown>>();
  function inTurn<T>(conversation: string, work: () => Promise<T>): Promise<T> {
    const run = (runs.get(conversation) ?? Promise.resolve()).catch(() => {}).then(() => (live() ? work() : (undefined as T)));
    runs.set(conversation, run);
    void run.catch(() => {}).then(() => runs.get(conversation) === run && runs.delete(conversation));
    return run;
  }

  const change = (update: (list: PendingSend[]) => PendingSend[]) =>
    live() ? pending.change((list) => withoutSpentClaims(update(list))).catch(() => {}) : Promise.resolve();
  const current = async (send: PendingSend) => (await pending.list()).find((s) => sameSend(s, send));
  const tell = (label: string, event: string, payload: Record<string, unknown>) => {
    if (live()) quietly(emitTo(label, event, payload));
  };

  function tellFailed(send: PendingSend, error: unknown, ids = send.clientMsgIds) {
    console.error("[MainWindow] Failed to send message:", error);
    for (const clientMsgId of ids) tell(chatLabel(send.toUserId), E.CHAT_ERROR, { message: errorText(error), clientMsgId });
  }

  /** The send is failed: a window that holds its row shows it now; else it is kept until its window opens. */
  async function fail(send: PendingSend, error: unknown) {
    await change(moved(send, lacking));
    tellFailed(send, error);
    const shown = inWindow.has(send.clientMsgIds[0]!) && (await windowOpen(chatLabel(send.toUserId)));
    if (shown) await change((list) => list.filter((s) => !sameSend(s, send) || s.state !== "failed"));
  }

  /** The server holds the send as `msgId`: its rows told, its record a claim, the message stored. */
  async function confirm(send: PendingSend, msgId: string, ts: number): Promise<void> {
    if (!live()) return;
    const { toUserId, body, attachments } = send;
    inFlight.delete(send.clientMsgIds[0]!);
    console.log("[MainWindow] Message sent via HTTP, msgId: " + msgId);
    // The row first: whatever the window is shown next may hold the server's copy.
    for (const clientMsgId of send.clientMsgIds) tell(chatLabel(toUserId), E.CHAT_SENT, { toUserId, clientMsgId, msgId, ts });
    await change(moved(send, (s) => confirmedAs(s, msgId, ts)));
    if (!live()) return;
    try {
      await history.appendHistory(toUserId, { id: msgId, dir: "out", body, ts, attachments });
    } catch (error) {
      // The server holds the message: only the error line says that the local copy was not written.
      console.error("[MainWindow] Failed to send message:", error);
      tell(chatLabel(toUserId), E.CHAT_ERROR, { message: errorText(error) });
      return;
    }
    if (!live()) return;
    if (attachments.length > 0) void cacheAndAnnounce(history, toUserId, msgId, attachments, ts);
    if (await sharesItsSecond(toUserId, msgId, ts)) deps.showServerPage(toUserId);
  }

  /** The reply's word: the send is `msgId`, even where a page had paired it with another copy. */
  async function confirmByReply(send: PendingSend, msgId: string, ts: number): Promise<void> {
    const now = await current(send);
    if (now?.state === "confirmed" && now.msgId !== msgId) {
      // Two copies of the same content: the claims swap, so that each message stays one send's.
      const freed = { msgId: now.msgId, serverTs: now.serverTs };
      await change((list) =>
        list.map((s) => {
          if (sameSend(s, send)) return { ...now, msgId, serverTs: ts };
          return s.state === "confirmed" && s.msgId === msgId ? { ...s, ...freed } : s;
        }),
      );
      inFlight.delete(send.clientMsgIds[0]!);
      return;
    }
    if (now?.state === "confirmed") {
      inFlight.delete(send.clientMsgIds[0]!);
      return;
    }
    await confirm(send, msgId, ts);
  }

  /** Whether another stored message has the confirmed one's server second, whose order only the server knows. */
  async function sharesItsSecond(buddy: number, msgId: string, ts: number): Promise<boolean> {
    const second = Math.floor(ts / 1000);
    const day = await history.ensureHistoryLoaded(buddy, dateKeyFromTs(ts)).catch(() => []);
    return day.some((e) => e.id !== msgId && Math.floor(Number(e.ts) / 1000) === second);
  }

  /** The newest server message of the conversation that the local history holds: what a send goes after. */
  async function newestKnown(buddy: number): Promise<string | null> {
    const reply = await history.getHistoryForChatRequest(buddy, 20, undefined, true).catch(() => null);
    return reply?.messages.filter((m) => m.id).at(-1)?.id ?? null;
  }

  /** The server's conversation from the newest message back past every send's `after` (or to its first); null when it cannot be asked. */
  async function serverStretch(buddy: number, sends: readonly OpenSend[]): Promise<ServerStretch | null> {
    const wanted = new Set(sends.map((s) => s.after).filter((id): id is string => id !== null));
    const toFirst = sends.some((s) => s.after === null);
    let entries: ServerStretch["entries"][number][] = [];
    let before: string | undefined;
    try {
      for (;;) {
        const page = await askServer(buddy, SETTLE_PAGE, before);
        const messages = (Array.isArray(page?.messages) ? page.messages : []).map((m) => toHistoryEntry(m, buddy));
        entries = [...messages, ...entries];
        for (const m of messages) wanted.delete(m.id);
        if (!page?.hasMore || messages.length === 0) return { entries, fromFirst: true };
        if (wanted.size === 0 && !toFirst) return { entries, fromFirst: false };
        before = messages[0]!.id;
      }
    } catch (error) {
      console.warn(`[MainWindow] Could not ask the server about sends to ${buddy}:`, error);
      return null;
    }
  }

  const groupHistory = deps.getGroupMessageHistory ?? serverGroupHistory;
  const echoWaitMs = deps.echoWaitMs ?? ECHO_WAIT_MS;
  const echoTimers = new Set<ReturnType<typeof setTimeout>>();
  const myId = () => deps.me?.()?.userId ?? 0;

  function tellGroupFailed(send: PendingSend, error: string, ids = send.clientMsgIds) {
    console.error("[MainWindow] group send failed:", error);
    for (const clientMsgId of ids) tell(groupLabel(send.sessionId!), E.GROUP_SEND_FAILED, { sessionId: send.sessionId, clientMsgId, error });
  }

  /** The group send is failed: a window that holds its row shows it now; else it is kept until the window opens. */
  async function failGroup(send: PendingSend, error: string) {
    await change(moved(send, lacking));
    tellGroupFailed(send, error);
    const shown = inWindow.has(send.clientMsgIds[0]!) && (await windowOpen(groupLabel(send.sessionId!)));
    if (shown) await change((list) => list.filter((s) => !sameSend(s, send) || s.state !== "failed"));
  }

  /** The server holds the group send as `msgId`: its rows told, its record a claim, the line stored. */
  async function confirmGroupSend(send: PendingSend, msgId: string, ts: number) {
    if (!live()) return;
    const sessionId = send.sessionId!;
    inFlight.delete(send.clientMsgIds[0]!);
    const mine = deps.me?.() ?? null;
    const line = { id: msgId, fromUserId: mine?.userId ?? 0, fromName: mine?.displayName ?? "", body: send.body, ts };
    const sent = { sessionId, msgId, fromUserId: line.fromUserId, fromName: line.fromName, body: line.body, ts };
    for (const clientMsgId of send.clientMsgIds) tell(groupLabel(sessionId), E.GROUP_SENT, { ...sent, clientMsgId });
    await change(moved(send, (s) => confirmedAs(s, msgId, ts)));
    if (live()) await history.appendGroupHistory(sessionId, line).catch(() => {});
  }

  /** The newest server message of the group that the local history holds. */
  async function newestKnownInGroup(sessionId: string): Promise<string | null> {
    const lines = await history.ensureGroupHistoryLoaded(sessionId).catch(() => []);
    return lines.filter((m) => !m.system && m.id).at(-1)?.id ?? null;
  }

  /** The group's newest messages (the server pages no further back); null when it cannot be asked. */
  async function groupStretch(sessionId: string): Promise<ServerStretch | null> {
    const mine = myId();
    if (!mine) return null;
    try {
      const { messages } = await groupHistory(sessionId, GROUP_SETTLE_PAGE);
      const list = Array.isArray(messages) ? messages : [];
      const entries = list.map((m) => ({ id: String(m.id), dir: m.fromUserId === mine ? ("out" as const) : ("in" as const), body: m.body, ts: serverTimeMs(m.tsUnix), attachments: [] }));
      return { entries, fromFirst: list.length < GROUP_SETTLE_PAGE };
    } catch (error) {
      console.warn(`[MainWindow] Could not ask the server about sends to group ${sessionId}:`, error);
      return null;
    }
  }

  /**
   * Settles a conversation's open sends from the server's copy of it: each one it holds is confirmed;
   * one it lacks whose request is not out is failed when it comes from an earlier run (that request can
   * no longer arrive), and stays unknown when it is this run's (it may still). Run in the conversation's turn.
   */
  async function settle(conversation: string, given?: ServerStretch): Promise<"asked" | "unanswered"> {
    const list = await pending.list();
    const open = list.filter((s): s is OpenSend => isOpen(s) && conversationOf(s) === conversation);
    if (open.length === 0) return "asked";
    const group = open[0]!.sessionId;
    const stretch = given ?? (group ? await groupStretch(group) : await serverStretch(open[0]!.toUserId, open));
    if (stretch === null || !live()) return "unanswered";
    const claimed = new Set(list.flatMap((s) => (s.state === "confirmed" && conversationOf(s) === conversation ? [s.msgId] : [])));
    const pairs = matchSends(open, stretch, claimed);
    for (const [send, copy] of pairs) {
      if (group) await confirmGroupSend(send, copy.id, Number(copy.ts));
      else await confirm(send, copy.id, Number(copy.ts));
    }
    if (given) return "asked";
    const found = new Set(pairs.map(([send]) => send));
    for (const send of open) {
      const id = send.clientMsgIds[0]!;
      if (found.has(send) || inFlight.has(id) || madeHere.has(id)) continue;
      if (group) await failGroup(send, "Failed to send message");
      else await fail(send, new Error("Failed to send message"));
    }
    return "asked";
  }

  // Asking again without the user: after an unanswered settlement, a few times with growing pauses.
  let reasks = 0;
  let reaskTimer: ReturnType<typeof setTimeout> | undefined;
  function askAgainLater() {
    if (reaskTimer !== undefined || reasks >= reaskMs.length || !live()) return;
    reaskTimer = setTimeout(() => {
      reaskTimer = undefined;
      reasks += 1;
      void settleEverything();
    }, reaskMs[reasks]);
  }

  async function settleEverything(): Promise<void> {
    const waiting = (s: PendingSend) => isOpen(s) && !inFlight.has(s.clientMsgIds[0]!);
    const open = (await pending.list()).filter(waiting);
    const outcomes = await Promise.all([...new Set(open.map(conversationOf))].map((c) => inTurn(c, () => settle(c))));
    // Still open and not out: asked again later (a send of this run shown failed may yet be at the server).
    const left = (await pending.list()).some(waiting);
    if (left || outcomes.includes("unanswered")) askAgainLater();
  }

  /** A send of content that failed or went unanswered: one message, whichever id it was sent under. Null when nothing more is to be posted. */
  async function sendAgain(earlier: PendingSend, clientMsgId: string): Promise<PendingSend | null> {
    if (earlier.state === "unknown") {
      // It may be at the server: asked first, with the new row joined to it.
      await change((list) => list.map((s) => (sameSend(s, earlier) ? { ...s, clientMsgIds: [...s.clientMsgIds, clientMsgId] } : s)));
      madeHere.add(earlier.clientMsgIds[0]!);
      const outcome = await settle(conversationOf(earlier));
      const now = await current(earlier);
      if (now?.state === "confirmed" || !now) return null;
      if (outcome === "unanswered") {
        if (now.sessionId) tellGroupFailed(now, "Failed to send message", [clientMsgId]);
        else tellFailed(now, new Error("Failed to send message"), [clientMsgId]);
        return null;
      }
    }
    const now = (await current(earlier)) ?? earlier;
    const again = sentAgain(now, clientMsgId, Date.now());
    if (again === now) return null;
    await change(moved(now, () => again));
    return again;
  }

  /**
   * The record a send goes out as, on disk before it leaves (a send that the end of the program
   * interrupts is found at the next start): the one of the same content that failed or went unanswered
   * (asked about first), else a new one after the conversation's newest known message. Null when
   * nothing is to go out.
   */
  /**
   * A window of `conversation` opens: what is open from an earlier run is settled first, so that the
   * window shows the outcome; then it is told of every send not confirmed, and a failed one, shown
   * now, leaves the file (the window keeps its row and text).
   */
  function announceOpen(conversation: string, show: (sends: PendingSend[]) => void): Promise<void> {
    return inTurn(conversation, async () => {
      await settle(conversation).catch(() => {});
      const sends = (await pending.list()).filter((s) => conversationOf(s) === conversation && s.state !== "confirmed");
      if (sends.length === 0 || !live()) return;
      for (const s of sends) inWindow.add(s.clientMsgIds[0]!);
      show(sends);
      await change((list) => list.filter((s) => !(s.state === "failed" && conversationOf(s) === conversation)));
    });
  }

  function recordFor(fields: Omit<OpenSend, "state">, newest: () => Promise<string | null>): Promise<PendingSend | null> {
    const conversation = conversationOf(fields);
    const key = contentKey(fields.body, fields.attachments);
    const id = fields.clientMsgIds[0]!;
    // A record of the same content that no request of this run carries may be at the server: a send
    // of it again joins it, once the conversation's settlement has said what became of it.
    const joinable = (s: PendingSend) =>
      conversationOf(s) === conversation &&
      s.state !== "confirmed" &&
      !inFlight.has(s.clientMsgIds[0]!) &&
      contentKey(s.body, s.attachments) === key;
    const write = async () => {
      const fresh: PendingSend = { ...fields, ts: Date.now(), after: await newest(), state: "sending" };
      await change((list) => [...list, fresh]);
      return fresh;
    };
    return (async () => {
      // Anything else is a new message: it goes to disk at once, not behind a settlement that may take
      // a while, so that a program ended right after Enter still finds it at the next start.
      if (!(await pending.list()).some(joinable)) return live() ? write() : null;
      return inTurn(conversation, async () => {
        const earlier = (await pending.list()).find((s) => joinable(s) && (s.state === "unknown" || s.state === "failed"));
        return earlier ? sendAgain(earlier, id) : write();
      });
    })();
  }

  return {
    async send({ toUserId, body, attachments, clientMsgId }) {
      if (!live()) return;
      const id = clientMsgId || `send:${toUserId}:${Date.now()}`;
      const conversation = `u:${toUserId}`;
      const record = await recordFor({ ownerId, clientMsgIds: [id], toUserId, body, attachments, ts: 0, after: null }, () => newestKnown(toUserId));
      if (!record || !live()) return;
      const first = record.clientMsgIds[0]!;
      inFlight.add(first);
      madeHere.add(first);
      inWindow.add(first);
      let result: SendMessageResult;
      try {
        result = await post(toUserId, body, attachments);
      } catch (error) {
        await inTurn(conversation, async () => {
          inFlight.delete(first);
          const now = await current(record);
          // A page confirmed it meanwhile.
          if (!now || now.state === "confirmed") return;
          if (refused(error)) return fail(now, error);
          // Not in the history yet is no proof: the server may still be handling the request. The row is
          // failed, asked about again, and turned into the sent one once the server holds it.
          await settle(conversation);
          const after = await current(record);
          if (!after || after.state !== "sending") return;
          await change(moved(after, unanswered));
          tellFailed(after, error);
          askAgainLater();
        });
        return;
      }
      await inTurn(conversation, () => confirmByReply(record, String(result.msgId ?? ""), serverTimeMs(result.timestamp)));
    },

    async confirmFrom(buddyUserId, entries) {
      const open = (await pending.list()).filter((s) => isOpen(s) && !s.sessionId && s.toUserId === buddyUserId);
      const keys = new Set(open.map((s) => contentKey(s.body, s.attachments)));
      // Only a page that may hold a copy costs a settlement, which reads the server back to each send.
      if (!entries.some((e) => e.dir === "out" && keys.has(contentKey(e.body, e.attachments)))) return;
      await inTurn(`u:${buddyUserId}`, () => settle(`u:${buddyUserId}`));
    },

    settleAll() {
      reasks = 0;
      return settleEverything().catch(() => {});
    },

    announce(buddyUserId) {
      return announceOpen(`u:${buddyUserId}`, (sends) =>
        quietly(
          emit(E.CHAT_PENDING, {
            buddyUserId,
            sends: sends.map((s) => ({ clientMsgId: s.clientMsgIds.at(-1), body: s.body, attachments: s.attachments, ts: s.ts, state: s.state })),
          }),
        ),
      );
    },

    async sendToGroup({ sessionId, body, clientMsgId }) {
      if (!live()) return;
      const id = clientMsgId || `group-send:${sessionId}:${Date.now()}`;
      const conversation = `g:${sessionId}`;
      const fields = { ownerId, clientMsgIds: [id], toUserId: 0, sessionId, body, attachments: [], ts: 0, after: null };
      const record = await recordFor(fields, () => newestKnownInGroup(sessionId));
      if (!record || !live()) return;
      const first = record.clientMsgIds[0]!;
      madeHere.add(first);
      inWindow.add(first);
      const socket = deps.socket;
      if (!socket?.isOpen()) {
        console.error("[MainWindow] group:send rejected: WebSocket not ready");
        await inTurn(conversation, () => failGroup(record, GROUP_SEND_NOT_CONNECTED));
        return;
      }
      inFlight.add(first);
      console.log("[MainWindow] Sending GROUP_MSG_SEND to server:", sessionId, id);
      socket.send(groupMsgSendFrame(sessionId, body, id));
      // No echo in time: the server's group history says whether it holds the message.
      const timer = setTimeout(() => {
        echoTimers.delete(timer);
        void inTurn(conversation, async () => {
          inFlight.delete(first);
          const now = await current(record);
          if (!now || now.state !== "sending") return;
          await settle(conversation);
          const after = await current(record);
          if (!after || after.state !== "sending") return;
          await change(moved(after, unanswered));
          tellGroupFailed(after, "Failed to send message");
          askAgainLater();
        });
      }, echoWaitMs);
      echoTimers.add(timer);
    },

    async confirmGroup(sessionId, messages) {
      const mine = myId();
      const own = messages.filter((m) => mine !== 0 && m.fromUserId === mine && m.id);
      if (own.length === 0) return;
      const conversation = `g:${sessionId}`;
      const open = (await pending.list()).filter((s) => isOpen(s) && conversationOf(s) === conversation);
      if (!open.some((s) => own.some((m) => m.body === s.body))) return;
      await inTurn(conversation, () => settle(conversation));
    },

    async groupEcho(sessionId, message) {
      if (myId() === 0 || message.fromUserId !== myId()) return;
      const conversation = `g:${sessionId}`;
      // An echo is newer than anything the conversation held before any send still open.
      const entry = { id: message.id, dir: "out" as const, body: message.body, ts: message.ts, attachments: [] };
      await inTurn(conversation, () => settle(conversation, { entries: [entry], fromFirst: true }));
    },

    announceGroup(sessionId) {
      return announceOpen(`g:${sessionId}`, (sends) =>
        tell(groupLabel(sessionId), E.GROUP_PENDING, {
          sessionId,
          sends: sends.map((s) => ({ clientMsgId: s.clientMsgIds.at(-1), body: s.body, ts: s.ts, state: s.state })),
        }),
      );
    },

    dispose() {
      for (const timer of echoTimers) clearTimeout(timer);
      echoTimers.clear();
      disposed = true;
      clearTimeout(reaskTimer);
      reaskTimer = undefined;
    },
  };
}
