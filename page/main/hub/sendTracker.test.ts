// What the user sends has one row and a true state whatever the network does: the main window's hub
// against a real olva-server behind a proxy that cuts, holds or refuses requests, and the conversation
// window's list as its handlers build it from what the hub tells it.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startOfTodayTs } from "../../chat/chatTime";
import { historyLines, pendingLines, receivedLine } from "../../chat/chatLines";
import { confirmSent, markSendFailed, mergeMessages, sortByTime, type ChatMessage } from "../../chat/chatModel";
import { createHistoryStore } from "../../desktop";
import { befriend } from "../../group/testing/befriend";
import type { MessageHistoryPage, SendMessageResult } from "../../shared";
import { setToken } from "../../shared/token";
import { WINDOW_EVENTS as E } from "../../shared/windowEvents";
import { startFaultyProxy, type FaultyProxy } from "../../testing/faultyProxy";
import { openSession } from "../../testing/socketSession";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../../testing/server";
import { testServer } from "../testing/addresses";
import { createHarness, type Harness } from "../testing/harness";
import { patiently } from "../testing/patience";
import type { Peer } from "../testing/peer";
import { createGroupSessions } from "../windows/groupSessions";
import { hubServices } from "./hubServices";
import { registerHub } from "./registerHub";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let server: TestServer;
let proxy: FaultyProxy;
let ann: TestUser;
let bob: TestUser;
let h: Harness | undefined;
const stops: (() => void)[] = [];
const never = new Promise(() => {});

const WINDOW_EVENTS_SEEN = [E.CHAT_HISTORY, E.CHAT_SENT, E.CHAT_ERROR, E.CHAT_PENDING, E.CHAT_RECV];

/** Ann's main window (a fresh start on the same files when `h` is given) with Bob's window open. */
async function mainWindow(again?: Harness, windows: string[] = []) {
  h = again ?? createHarness({ windows: [`chat-${bob.userId}`, ...windows], ownerId: ann.userId, state: { me: { userId: ann.userId, displayName: "Ann", imId: ann.imId } } });
  setToken(ann.token);
  const history = again ? createHistoryStore({ getOwnerId: () => ann.userId }) : h.history;
  const services = hubServices(history, () => ann.userId);
  stops.push(
    await registerHub({
      ...services,
      core: h.core,
      groups: createGroupSessions(h.core, { getOwnerId: () => ann.userId, refreshAll: async () => [], closeGroupWindow: async () => {} }),
      markAsRead: vi.fn(async () => ({})),
      markGroupAsRead: vi.fn(),
      recordActivity: vi.fn(),
      clearAttention: vi.fn(),
    }),
  );
  const chat = h.peer(`chat-${bob.userId}`);
  await chat.listen(...WINDOW_EVENTS_SEEN);
  return { ...services, chat, window: conversationWindow(chat) };
}

/** Bob's conversation window: the user's sends and the list its handlers make of what reaches it. */
function conversationWindow(chat: Peer) {
  const own: ChatMessage[] = [];
  let n = 0;
  return {
    async send(body: string) {
      const clientMsgId = `c${++n}:${body}`;
      own.push({ id: clientMsgId, from: "me", body, ts: Date.now(), attachments: [], pending: true });
      await chat.emit(E.CHAT_SEND, { toUserId: bob.userId, body, clientMsgId, attachments: [] });
      return clientMsgId;
    },
    open: async () => {
      await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 40, localOnly: true });
      await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 5, localOnly: false });
    },
    rows(): ChatMessage[] {
      let rows = sortByTime(own);
      for (const { event, payload: p } of chat.all) {
        const now = Date.now();
        if (event === E.CHAT_HISTORY) {
          rows = mergeMessages(rows, historyLines(bob.userId, p, { myName: "Ann", buddyName: "Bob" }, now, startOfTodayTs()), "prepend");
        } else if (event === E.CHAT_SENT) rows = confirmSent(rows, String(p.clientMsgId), String(p.msgId), Number(p.ts));
        else if (event === E.CHAT_ERROR) rows = markSendFailed(rows, String(p.clientMsgId ?? ""));
        else if (event === E.CHAT_PENDING) rows = sortByTime([...rows, ...pendingLines(p.sends).filter((l) => !rows.some((r) => r.id === l.id))]);
        else if (event === E.CHAT_RECV) rows = mergeMessages(rows, [receivedLine(p, now)!], "append");
      }
      return rows;
    },
    /** Body and state of each row of the user's and the buddy's messages. */
    shown() {
      return this.rows()
        .filter((r) => r.from !== "system")
        .map((r) => ({ body: r.body, state: r.failed ? "failed" : r.pending ? "waiting" : "sent" }));
    },
  };
}

const atServer = async () => {
  const page = await fetch(`${server.base}/messages/history?buddyId=${bob.userId}`, { headers: { Authorization: `Bearer ${ann.token}` } });
  return ((await page.json()) as MessageHistoryPage).messages;
};
const bodiesAtServer = async () => (await atServer()).map((m) => m.body);
const stored = async (history = h!.history) => (await history.getHistoryForChatRequest(bob.userId, 250, undefined, true)).messages.map((m) => m.body);
/** The socket opening again: what the main window does then. */
const socketOpens = async (services: { sends: { settleAll(): Promise<void> }; historyAnswers: { catchUpOpenWindows(): Promise<void> } }) => {
  await services.sends.settleAll();
  await services.historyAnswers.catchUpOpenWindows();
};
/** The program ends: its hubs are gone, its files stay. */
const hubsEnd = () => stops.splice(0).forEach((stop) => stop());
async function mainWindowCloses() {
  hubsEnd();
  await h?.dispose();
  h = undefined;
}
/** A conversation of two new users, Ann signed in. */
async function newConversation() {
  [ann, bob] = [await createUser(server, "Ann"), await createUser(server, "Bob")];
  await befriend(server, ann, bob);
  setToken(ann.token);
}
const deferred = () => {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
};

describe.skipIf(!findServerBinary())("what the user sends, whatever the network does", () => {
  beforeAll(async () => {
    server = await startServer();
    proxy = await startFaultyProxy(server.base);
    testServer.base = proxy.base;
  });
  // A fresh conversation for each case.
  beforeEach(newConversation);
  afterAll(async () => {
    await proxy?.stop();
    await server?.stop();
  });
  afterEach(async () => {
    proxy.set("POST", "/messages", null);
    proxy.set("GET", "/messages/history", null);
    await mainWindowCloses();
  });

  it("a reply lost while the server cannot be asked: failed, then the sent row once the socket is back", async () => {
    const main = await mainWindow();
    proxy.set("POST", "/messages", { kind: "replyLost" });
    proxy.set("GET", "/messages/history", { kind: "down" });
    await main.window.send("reply lost");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_ERROR)).toHaveLength(1), patiently);
    expect(main.window.shown()).toEqual([{ body: "reply lost", state: "failed" }]);

    proxy.set("POST", "/messages", null);
    proxy.set("GET", "/messages/history", null);
    await socketOpens(main);
    await h!.shell.settle();
    expect(main.window.shown()).toEqual([{ body: "reply lost", state: "sent" }]);
    expect(await bodiesAtServer()).toEqual(["reply lost"]);
    expect(await stored()).toEqual(["reply lost"]);
  });

  it("only the send's own connection cut after the server stored it: one sent row, nothing given back", async () => {
    const main = await mainWindow();
    proxy.set("POST", "/messages", { kind: "replyLost" });
    await main.window.send("cut on the way back");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_SENT)).toHaveLength(1), patiently);
    await h!.shell.settle();
    expect(main.chat.received(E.CHAT_ERROR)).toEqual([]);
    expect(main.window.shown()).toEqual([{ body: "cut on the way back", state: "sent" }]);
    expect(await stored()).toEqual(["cut on the way back"]);
  });

  it("sending again a text whose first send may have reached the server makes no second copy", async () => {
    const main = await mainWindow();
    proxy.set("POST", "/messages", { kind: "replyLost" });
    proxy.set("GET", "/messages/history", { kind: "down" });
    await main.window.send("twice?");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_ERROR)).toHaveLength(1), patiently);
    proxy.set("POST", "/messages", null);
    proxy.set("GET", "/messages/history", null);

    await main.window.send("twice?");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_SENT)).toHaveLength(2), patiently);
    await h!.shell.settle();
    expect(main.window.shown()).toEqual([{ body: "twice?", state: "sent" }]);
    expect(await bodiesAtServer()).toEqual(["twice?"]);
  });

  it("a reply held while the socket reconnects: the catch-up's copy takes the waiting row's place", async () => {
    const main = await mainWindow();
    const reply = deferred();
    proxy.set("POST", "/messages", { kind: "replyHeld", release: reply.promise });
    await main.window.send("held reply");
    expect(main.window.shown()).toEqual([{ body: "held reply", state: "waiting" }]);
    await vi.waitFor(async () => expect(await bodiesAtServer()).toEqual(["held reply"]), patiently);

    await socketOpens(main);
    await h!.shell.settle();
    expect(main.window.shown()).toEqual([{ body: "held reply", state: "sent" }]);
    reply.release();
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_SENT).length).toBeGreaterThanOrEqual(1), patiently);
    await h!.shell.settle();
    expect(main.window.shown()).toEqual([{ body: "held reply", state: "sent" }]);
    expect(await stored()).toEqual(["held reply"]);
  });

  it.each([
    ["the server got it", { kind: "replyHeld", release: never } as const, [{ body: "at quit", state: "sent" }], ["at quit"]],
    ["it never left", { kind: "requestHeld", release: never } as const, [{ body: "at quit", state: "failed" }], []],
  ])("a send waiting when the program ends is settled at the next start: %s", async (_, fault, shown, server) => {
    const first = await mainWindow();
    proxy.set("POST", "/messages", fault);
    const posts = () => proxy.arrived.filter((r) => r === "POST /messages").length;
    const postsBefore = posts();
    await first.window.send("at quit");
    await vi.waitFor(() => expect(h!.shell.readJson("history", `u_${ann.userId}`, "sends.json")).toHaveLength(1), patiently);
    // Ended only once the request is out: on a busy machine it may reach the proxy after the fault is gone.
    await vi.waitFor(() => expect(posts()).toBe(postsBefore + 1), patiently);
    if (server.length > 0) await vi.waitFor(async () => expect(await bodiesAtServer()).toEqual(server), patiently);
    hubsEnd();
    proxy.set("POST", "/messages", null);

    const next = await mainWindow(h);
    await next.sends.settleAll();
    await next.window.open();
    await vi.waitFor(() => expect(next.chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(2), patiently);
    await h!.shell.settle();
    expect(next.window.shown()).toEqual(shown);
    expect(await bodiesAtServer()).toEqual(server);
    if (shown[0]!.state === "failed") expect(next.chat.received(E.CHAT_PENDING)).toEqual([expect.objectContaining({ sends: [expect.objectContaining({ body: "at quit" })] })]);
  });

  it("lines of one server second in the server's order once the server has answered", async () => {
    // Both must be stored in one server second, Bob's first: where a busy machine splits them, the case is
    // tried again in a new conversation.
    for (let attempt = 1; ; attempt++) {
      const main = await mainWindow();
      const bobFirst = deferred();
      proxy.set("POST", "/messages", { kind: "requestHeld", release: bobFirst.promise });
      while (Date.now() % 1000 > 200) await new Promise((r) => setTimeout(r, 20));
      await main.window.send("hers");
      const answer = await fetch(`${server.base}/messages`, {
        method: "POST",
        headers: { Authorization: `Bearer ${bob.token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ toUserId: ann.userId, body: "his", attachments: [] }),
      });
      const his = (await answer.json()) as SendMessageResult;
      // What the main window does with the buddy's frame: the window first, then the files.
      await h!.peer("main").emit(E.CHAT_RECV, { fromUserId: bob.userId, body: "his", ts: his.timestamp * 1000, msgId: his.msgId, attachments: [] });
      await h!.history.appendHistory(bob.userId, { id: his.msgId, dir: "in", body: "his", ts: his.timestamp * 1000 });
      bobFirst.release();
      await vi.waitFor(() => expect(main.chat.received(E.CHAT_SENT)).toHaveLength(1), patiently);
      const seconds = new Set((await atServer()).map((m) => m.tsUnix));
      if (seconds.size > 1 && attempt < 5) {
        await mainWindowCloses();
        await newConversation();
        continue;
      }
      expect(seconds.size).toBe(1);
      await vi.waitFor(() => expect(main.chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(1), patiently);
      await h!.shell.settle();
      const order = (await atServer()).map((m) => m.body);
      expect(order).toEqual(["his", "hers"]);
      expect(main.window.rows().map((r) => r.body)).toEqual(order);
      return;
    }
  });

  it("a confirmed send leaves nothing waiting: a window that opens is told of none, a next start settles none", async () => {
    const main = await mainWindow();
    await main.window.send("plain");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_SENT)).toHaveLength(1), patiently);
    await h!.shell.settle();
    expect(h!.shell.readJson("history", `u_${ann.userId}`, "sends.json")).toEqual([]);
    hubsEnd();

    const next = await mainWindow(h);
    await next.sends.settleAll();
    await next.window.open();
    await vi.waitFor(() => expect(next.chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(2), patiently);
    await h!.shell.settle();
    expect(next.chat.received(E.CHAT_PENDING)).toEqual([]);
    expect(next.window.shown()).toEqual([{ body: "plain", state: "sent" }]);
  });

  it("a group message sent again after its echo was late goes once: the server's copy is its echo", async () => {
    const anns = await openSession(server, ann);
    anns.send("CREATE_GROUP_SESSION", { inviteUserIds: [bob.userId] });
    const sessionId = String((await anns.next("GROUP_SESSION_CREATED")).data.sessionId);
    const label = `group-${sessionId}`;
    await mainWindow(undefined, [label]);
    const group = h!.peer(label);
    await group.listen(E.GROUP_MESSAGE);
    const firstSent = Date.now();
    // The first send reached the server; its echo never reached the window.
    anns.send("GROUP_MSG_SEND", { sessionId, body: "late echo", clientMsgId: "g1", attachments: [] });
    const stored = (await anns.next("GROUP_MSG_RECV")).data;
    anns.close();

    await group.emit(E.GROUP_SEND, { sessionId, body: "late echo", clientMsgId: "g2", sentBefore: firstSent });
    await vi.waitFor(() => expect(group.received(E.GROUP_MESSAGE)).toHaveLength(1), patiently);
    expect(group.received(E.GROUP_MESSAGE)[0]).toMatchObject({ sessionId, msgId: stored.msgId, body: "late echo", fromUserId: ann.userId });
    // Words the server does not hold go as a new message.
    await group.emit(E.GROUP_SEND, { sessionId, body: "not there yet", clientMsgId: "g3", sentBefore: firstSent });
    await vi.waitFor(() => expect(h!.frames()).toHaveLength(1), patiently);
    expect(h!.frames()).toEqual([{ type: "GROUP_MSG_SEND", data: expect.objectContaining({ body: "not there yet" }) }]);
  });
});
