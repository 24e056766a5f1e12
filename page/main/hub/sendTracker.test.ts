// What the user sends has one row and a true state whatever the network does: the main window's hub
// against a real olva-server behind a proxy that cuts, holds or refuses requests, and the conversation
// window's list as its handlers build it from what the hub tells it.
import { existsSync } from "node:fs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startOfTodayTs } from "../../chat/chatTime";
import { historyLines, pendingLines, receivedLine } from "../../chat/chatLines";
import { confirmSent, markSendFailed, mergeMessages, sortByTime, type ChatMessage } from "../../chat/chatModel";
import { createHistoryStore } from "../../desktop";
import { befriend } from "../../group/testing/befriend";
import type { MessageHistoryPage, SendMessageResult } from "../../shared";
import { getToken, setToken } from "../../shared/token";
import { tokenUserId } from "../session/tokenUserId";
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

/** The account the stored token names, as the main window reads it. */
const signedIn = () => tokenUserId(getToken()) ?? 0;

/** Ann's main window (a fresh start on the same files when `h` is given) with Bob's window open. */
async function mainWindow(again?: Harness, windows: string[] = [], reaskMs: number[] = []) {
  h = again ?? createHarness({ windows: [`chat-${bob.userId}`, ...windows], ownerId: ann.userId, state: { me: { userId: ann.userId, displayName: "Ann", imId: ann.imId } } });
  setToken(ann.token);
  const history = again ? createHistoryStore({ getOwnerId: signedIn }) : h.history;
  const harness = h;
  const services = hubServices(history, signedIn, undefined, { reaskMs, socket: h.core.socket, me: () => harness.store.get().me, echoWaitMs: 200 });
  stops.push(() => services.sends.dispose());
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

/** The whole conversation at the server, oldest first. */
async function atServer() {
  let all: MessageHistoryPage["messages"] = [];
  for (let before = ""; ; ) {
    const query = `buddyId=${bob.userId}&limit=250${before ? `&before=${before}` : ""}`;
    const page = (await (await fetch(`${server.base}/messages/history?${query}`, { headers: { Authorization: `Bearer ${ann.token}` } })).json()) as MessageHistoryPage;
    all = [...page.messages, ...all];
    if (!page.hasMore || page.messages.length === 0) return all;
    before = page.messages[0]!.id;
  }
}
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
/** A message stored at the server as `from` wrote it to `to`, as a request that lands by itself. */
async function postAs(from: TestUser, to: TestUser, body: string): Promise<SendMessageResult> {
  const answer = await fetch(`${server.base}/messages`, {
    method: "POST",
    headers: { Authorization: `Bearer ${from.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ toUserId: to.userId, body, attachments: [] }),
  });
  return (await answer.json()) as SendMessageResult;
}
/** The desktop's clock `offset` ms off the server's from now on (it goes on running). */
function clockOff(offset: number) {
  vi.useFakeTimers({ toFake: ["Date"], shouldAdvanceTime: true });
  vi.setSystemTime(Date.now() + offset);
}
const sendsFile = () =>
  (existsSync(h!.shell.file("history", `u_${ann.userId}`, "sends.json")) ? h!.shell.readJson("history", `u_${ann.userId}`, "sends.json") : []) as { body: string; state: string }[];
const posts = () => proxy.arrived.filter((r) => r === "POST /messages").length;
/** A send that is out at the proxy when the program ends (its request held there, or its reply). */
async function outWhenTheProgramEnds(main: Awaited<ReturnType<typeof mainWindow>>, body: string) {
  const before = posts();
  await main.window.send(body);
  await vi.waitFor(() => expect(sendsFile().some((s) => s.body === body)).toBe(true), patiently);
  await vi.waitFor(() => expect(posts()).toBe(before + 1), patiently);
}
/** The next start: its socket opens, Bob's window opens; what the window shows once it is quiet. */
async function nextStart(reaskMs: number[] = []) {
  hubsEnd();
  proxy.set("POST", "/messages", null);
  const next = await mainWindow(h, [], reaskMs);
  await next.sends.settleAll();
  await next.window.open();
  await vi.waitFor(() => expect(next.chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(2), patiently);
  await h!.shell.settle();
  return next;
}
/** A send out when the program ended, and the next start, whose requests for the server's history wait for `slow`. */
async function startedWithHistoryHeld(body: string) {
  const first = await mainWindow();
  proxy.set("POST", "/messages", { kind: "replyHeld", release: never });
  await outWhenTheProgramEnds(first, body);
  hubsEnd();
  proxy.set("POST", "/messages", null);
  const slow = deferred();
  proxy.set("GET", "/messages/history", { kind: "replyHeld", release: slow.promise });
  return { next: await mainWindow(h), slow };
}
const SKEWS = [
  ["agreeing with the server's", 0],
  ["5 minutes ahead of the server's", 5 * 60_000],
  ["2 seconds ahead", 2_000],
  ["5 minutes behind", -5 * 60_000],
] as const;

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
    vi.useRealTimers();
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


  describe.each(SKEWS)("with the desktop's clock %s", (_, offset) => {
    beforeEach(() => clockOff(offset));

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

    it("a send the server got before the program ended, then 260 of the buddy's: sent once at the next start", async () => {
      const first = await mainWindow();
      await postAs(bob, ann, "before");
      await first.window.open();
      await vi.waitFor(async () => expect(await stored()).toEqual(["before"]), patiently);
      proxy.set("POST", "/messages", { kind: "replyHeld", release: never });
      await outWhenTheProgramEnds(first, "got it");
      // More than one page of the server's history lies between the send and the newest message.
      await Promise.all(Array.from({ length: 260 }, (_, i) => postAs(bob, ann, `his ${i}`)));
      const next = await nextStart();
      const mine = next.window.shown().filter((r) => r.body === "got it");
      expect(mine).toEqual([{ body: "got it", state: "sent" }]);
      expect(next.chat.received(E.CHAT_ERROR)).toEqual([]);
      expect(next.chat.received(E.CHAT_PENDING)).toEqual([]);
      expect((await bodiesAtServer()).filter((b) => b === "got it")).toHaveLength(1);
    });
  });

  /** When the first "ok" was answered, relative to the second "ok" that never leaves. */
  const FIRST_ANSWERED = ["while the second was out", "before the second left", "never, the program ended first"] as const;
  describe.each(SKEWS)("one message confirms one send across runs, the clock %s", (_, offset) => {
    it.each(FIRST_ANSWERED)("the first answered %s", async (when) => {
      clockOff(offset);
      const first = await mainWindow();
      const firstReply = deferred();
      proxy.set("POST", "/messages", when === "before the second left" ? null : { kind: "replyHeld", release: when === "never, the program ended first" ? never : firstReply.promise });
      if (when === "before the second left") await first.window.send("ok");
      else await outWhenTheProgramEnds(first, "ok");
      await vi.waitFor(async () => expect(await bodiesAtServer()).toEqual(["ok"]), patiently);
      if (when === "before the second left") await vi.waitFor(() => expect(first.chat.received(E.CHAT_SENT)).toHaveLength(1), patiently);
      await h!.shell.settle();
      proxy.set("POST", "/messages", { kind: "requestHeld", release: never });
      await outWhenTheProgramEnds(first, "ok");
      if (when === "while the second was out") {
        firstReply.release();
        await vi.waitFor(() => expect(first.chat.received(E.CHAT_SENT)).toHaveLength(1), patiently);
      }
      await h!.shell.settle();

      const next = await nextStart();
      // A failed row stands where the desktop's clock puts it.
      expect(next.window.shown()).toHaveLength(2);
      expect(next.window.shown()).toEqual(
        expect.arrayContaining([
          { body: "ok", state: "sent" },
          { body: "ok", state: "failed" },
        ]),
      );
      expect(await bodiesAtServer()).toEqual(["ok"]);
    });
  });

  it("the start's settlement and the window's catch-up at once: the held send is sent, never failed", async () => {
    const { next, slow } = await startedWithHistoryHeld("both at once");
    const together = Promise.all([next.sends.settleAll(), next.window.open(), next.historyAnswers.catchUpOpenWindows()]);
    setTimeout(slow.release, 300);
    await together;
    await vi.waitFor(() => expect(next.chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(2), patiently);
    await h!.shell.settle();
    expect(next.window.shown()).toEqual([{ body: "both at once", state: "sent" }]);
    expect(next.chat.received(E.CHAT_ERROR)).toEqual([]);
    expect(sendsFile()).toEqual([]);
  });

  it("a new message is on disk at once while its conversation's settlement waits for the server", async () => {
    const { next, slow } = await startedWithHistoryHeld("from the run before");
    const settling = next.sends.settleAll();
    await vi.waitFor(() => expect(proxy.arrived.some((r) => r.startsWith("GET /messages/history"))).toBe(true), patiently);
    await next.window.send("typed meanwhile");
    // Only the file: a program ended now finds the message at its next start.
    await vi.waitFor(() => expect(sendsFile().map((s) => s.body)).toContain("typed meanwhile"), patiently);
    slow.release();
    await settling;
    await vi.waitFor(() => expect(bodiesAtServer()).resolves.toEqual(["from the run before", "typed meanwhile"]), patiently);
  });

  it.each([
    ["its reply comes after the switch", { kind: "replyHeld" } as const],
    ["its reply is lost after the switch", { kind: "replyLost" } as const],
  ])("a send of the first account when another signs in: %s, nothing reaches the second", async (_, fault) => {
    const cid = await createUser(server, "Cid");
    await befriend(server, cid, bob);
    const main = await mainWindow();
    const reply = deferred();
    const held = deferred();
    proxy.set("POST", "/messages", { kind: "requestHeld", release: held.promise });
    await outWhenTheProgramEnds(main, "ann's words");
    proxy.set("POST", "/messages", fault.kind === "replyHeld" ? { kind: "replyHeld", release: reply.promise } : fault);
    // Ann's main window unmounts; Cid signs in.
    hubsEnd();
    setToken(cid.token);
    held.release();
    reply.release();
    await vi.waitFor(async () => expect(await bodiesAtServer()).toEqual(["ann's words"]), patiently);
    await new Promise((r) => setTimeout(r, 300));
    await h!.shell.settle();
    expect(existsSync(h!.shell.file("history", `u_${cid.userId}`))).toBe(false);
    expect(main.chat.received(E.CHAT_SENT)).toEqual([]);
    expect(main.chat.received(E.CHAT_ERROR)).toEqual([]);
    // Ann's record stays hers, settled at her next start.
    expect(sendsFile()).toEqual([expect.objectContaining({ body: "ann's words", state: "sending" })]);
    const next = await nextStart();
    expect(next.window.shown()).toEqual([{ body: "ann's words", state: "sent" }]);
  });

  it.each([
    ["its connection cut before the server", { kind: "down" } as const],
    ["refused by the server", { kind: "refused", status: 403 } as const],
  ])("a send that fails while its window is closed (%s) is shown failed, with its text, when it opens", async (_, fault) => {
    const main = await mainWindow();
    proxy.set("POST", "/messages", fault);
    // The window is closed while its send is still with the main window.
    await h!.shell.requestClose(`chat-${bob.userId}`);
    await main.sends.send({ toUserId: bob.userId, body: "while closed", attachments: [], clientMsgId: "c1" });
    await h!.shell.settle();
    h!.shell.open(`chat-${bob.userId}`);
    const reopened = h!.peer(`chat-${bob.userId}`);
    await reopened.listen(E.CHAT_PENDING, E.CHAT_HISTORY);
    await reopened.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 40, localOnly: true });
    await vi.waitFor(() => expect(reopened.received(E.CHAT_PENDING)).toHaveLength(1), patiently);
    expect(reopened.received(E.CHAT_PENDING)[0]).toMatchObject({
      sends: [expect.objectContaining({ body: "while closed", state: expect.stringMatching(/failed|unknown/) })],
    });
    expect(await bodiesAtServer()).toEqual([]);
  });

  it("a send of an earlier run shown Sending… while the server cannot be asked is told failed once it answers", async () => {
    const first = await mainWindow();
    proxy.set("POST", "/messages", { kind: "requestHeld", release: never });
    await outWhenTheProgramEnds(first, "never left");
    hubsEnd();
    proxy.set("POST", "/messages", null);
    proxy.set("GET", "/messages/history", { kind: "down" });
    const next = await mainWindow(h);
    await next.sends.settleAll();
    await next.window.open();
    await vi.waitFor(() => expect(next.chat.received(E.CHAT_PENDING)).toHaveLength(1), patiently);
    await h!.shell.settle();
    expect(next.window.shown()).toEqual([{ body: "never left", state: "waiting" }]);

    proxy.set("GET", "/messages/history", null);
    await socketOpens(next);
    await h!.shell.settle();
    expect(next.window.shown()).toEqual([{ body: "never left", state: "failed" }]);
  });

  it("a send shown failed because its outcome was unknown is asked about again and turns sent when the request lands", async () => {
    const main = await mainWindow(undefined, [], [100, 200, 400]);
    proxy.set("POST", "/messages", { kind: "down" });
    await main.window.send("late delivery");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_ERROR)).toHaveLength(1), patiently);
    expect(main.window.shown()).toEqual([{ body: "late delivery", state: "failed" }]);
    // The request lands after all; nobody presses anything and the socket stays up.
    await postAs(ann, bob, "late delivery");
    await vi.waitFor(() => expect(main.chat.received(E.CHAT_SENT)).toHaveLength(1), patiently);
    await h!.shell.settle();
    expect(main.window.shown()).toEqual([{ body: "late delivery", state: "sent" }]);
    expect(sendsFile()).toEqual([]);
  });

  describe("group sends", () => {
    let sessionId = "";
    let anns: Awaited<ReturnType<typeof openSession>>;
    beforeEach(async () => {
      anns = await openSession(server, ann);
      anns.send("CREATE_GROUP_SESSION", { inviteUserIds: [bob.userId] });
      sessionId = String((await anns.next("GROUP_SESSION_CREATED")).data.sessionId);
    });
    afterEach(() => {
      anns.close();
      proxy.set("GET", "/group-messages/history", null);
    });
    const label = () => `group-${sessionId}`;
    async function groupWindow(again?: Harness) {
      const services = await mainWindow(again, [label()]);
      const group = h!.peer(label());
      await group.listen(E.GROUP_SENT, E.GROUP_SEND_FAILED, E.GROUP_PENDING, E.GROUP_HISTORY);
      return { ...services, group };
    }
    /** The frames the main window sent on its socket reach the server, as its socket would carry them. */
    async function relayFrames() {
      const stored: string[] = [];
      for (const frame of h!.frames().splice(0).filter((f) => f.type === "GROUP_MSG_SEND")) {
        anns.send("GROUP_MSG_SEND", frame.data);
        stored.push(String((await anns.next("GROUP_MSG_RECV")).data.msgId));
      }
      h!.ws.sent.length = 0;
      return stored;
    }
    const atServerInGroup = async () => {
      const answer = await fetch(`${server.base}/group-messages/history?sessionId=${sessionId}`, { headers: { Authorization: `Bearer ${ann.token}` } });
      return ((await answer.json()) as { messages: { id: string; body: string }[] }).messages.filter((m) => m.body !== "");
    };

    it.each([
      ["its echo comes", "echo", "sent"],
      ["its echo is lost, the server's history holds it", "lost", "sent"],
      ["it never reached the server", "never", "failed"],
    ] as const)("a group send whose %s: told once, sent or failed, never both", async (_, path, outcome) => {
      const { group, sends } = await groupWindow();
      await group.emit(E.GROUP_SEND, { sessionId, body: "hello all", clientMsgId: "g1" });
      await vi.waitFor(() => expect(h!.frames()).toHaveLength(1), patiently);
      expect(sendsFile()).toEqual([expect.objectContaining({ body: "hello all", sessionId, state: "sending" })]);
      if (path !== "never") {
        const [msgId] = await relayFrames();
        if (path === "echo") await sends.groupEcho(sessionId, { id: msgId!, fromUserId: ann.userId, body: "hello all", ts: Date.now() });
      } else h!.ws.sent.length = 0;
      await new Promise((r) => setTimeout(r, 600));
      await h!.shell.settle();
      const told = { sent: group.received(E.GROUP_SENT).length, failed: group.received(E.GROUP_SEND_FAILED).length };
      expect(told).toEqual(outcome === "sent" ? { sent: 1, failed: 0 } : { sent: 0, failed: 1 });
      expect(await atServerInGroup()).toHaveLength(path === "never" ? 0 : 1);
    });

    it("sending again a group text whose first send may be at the server asks the server first, on the path the resend takes", async () => {
      const { group } = await groupWindow();
      proxy.set("GET", "/group-messages/history", { kind: "down" });
      await group.emit(E.GROUP_SEND, { sessionId, body: "twice?", clientMsgId: "g1" });
      await vi.waitFor(() => expect(h!.frames()).toHaveLength(1), patiently);
      await relayFrames();
      // No echo, and the server's history cannot be asked: failed, its text given back.
      await vi.waitFor(() => expect(group.received(E.GROUP_SEND_FAILED)).toHaveLength(1), patiently);
      proxy.set("GET", "/group-messages/history", null);

      await group.emit(E.GROUP_SEND, { sessionId, body: "twice?", clientMsgId: "g2" });
      await vi.waitFor(() => expect(group.received(E.GROUP_SENT).map((e) => (e as { clientMsgId: string }).clientMsgId)).toEqual(expect.arrayContaining(["g1", "g2"])), patiently);
      expect(h!.frames()).toEqual([]);
      expect(await atServerInGroup()).toHaveLength(1);
    });

    it("a group send while the socket is down is refused and says why", async () => {
      const { group } = await groupWindow();
      h!.ws.readyState = 3;
      await group.emit(E.GROUP_SEND, { sessionId, body: "offline", clientMsgId: "g1" });
      await vi.waitFor(() => expect(group.received(E.GROUP_SEND_FAILED)).toHaveLength(1), patiently);
      expect(group.received(E.GROUP_SEND_FAILED)[0]).toMatchObject({ clientMsgId: "g1", error: "Not connected to server" });
      expect(h!.frames()).toEqual([]);
    });

    it.each([
      ["it reached the server", true, { sent: 1, pending: [] as string[] }],
      ["it never left", false, { sent: 0, pending: ["failed"] }],
    ])("a group send waiting when the program ends is settled at the next start: %s", async (_, reached, expected) => {
      const { group } = await groupWindow();
      await group.emit(E.GROUP_SEND, { sessionId, body: "at quit", clientMsgId: "g1" });
      await vi.waitFor(() => expect(h!.frames()).toHaveLength(1), patiently);
      if (reached) await relayFrames();
      hubsEnd();
      const next = await groupWindow(h);
      await next.sends.settleAll();
      await next.group.emit(E.REQUEST_GROUP_HISTORY, { sessionId, limit: 200 });
      await vi.waitFor(() => expect(next.group.received(E.GROUP_HISTORY).length).toBeGreaterThanOrEqual(1), patiently);
      await h!.shell.settle();
      const pending = next.group.received(E.GROUP_PENDING).flatMap((p) => ((p as { sends: unknown }).sends as { state: string; body: string }[]).map((s) => s.state));
      expect({ sent: Number(reached && (await atServerInGroup()).length === 1), pending }).toEqual(expected);
      if (!reached) expect(next.group.received(E.GROUP_PENDING)[0]).toMatchObject({ sends: [expect.objectContaining({ body: "at quit" })] });
      expect(sendsFile()).toEqual([]);
    });
  });
});
