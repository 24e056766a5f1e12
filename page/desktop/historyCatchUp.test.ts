// A conversation has no holes: whatever the files missed while the program was closed, killed or in
// another time zone, a window opened afterwards reaches every message the server holds, each stored once.
import { readdirSync, readFileSync } from "node:fs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../shared/api/endpoints";
import { setToken } from "../shared/token";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../testing/server";
import { testServer } from "../main/testing/addresses";
import { createHistoryStore, type HistoryStore } from "./historyStore";
import { CATCH_UP_BOUND, type ChatHistoryReply } from "./historyQueries";
import type { HistoryEntry } from "./historyTypes";
import { installDesktopShell, type DesktopShell } from "./testShell";
import { historyLines } from "../chat/chatLines";
import { isLocalLine, mergeMessages, type ChatMessage } from "../chat/chatModel";

vi.mock("../shared/addresses", async (real) => (await import("../main/testing/addresses")).atTestServer(real));

let server: TestServer;
let ann: TestUser;
let bob: TestUser;
let shell: DesktopShell;

/** Bob writes to Ann, `count` messages with bodies prefix1… in order. */
async function bobSends(count: number, prefix: string) {
  for (let i = 1; i <= count; i++) {
    const response = await fetch(`${server.base}/messages`, {
      method: "POST",
      headers: { Authorization: `Bearer ${bob.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ toUserId: ann.userId, body: `${prefix}${i}`, attachments: [] }),
    });
    if (!response.ok) throw new Error(`send: ${response.status}`);
  }
}

const bodies = (prefix: string, count: number) => Array.from({ length: count }, (_, i) => `${prefix}${i + 1}`);

/** A start of Ann's program: a new store on the same files. */
const start = (): HistoryStore => createHistoryStore({ getOwnerId: () => ann.userId });

/** Lets the store's delayed writes land. */
async function filesSettle() {
  await new Promise((resolve) => setTimeout(resolve, 400));
  await shell.settle();
}

/** Every id in Bob's day files, as often as it is stored. */
function storedIds(): string[] {
  const folder = shell.file("history", `u_${ann.userId}`, `b_${bob.userId}`);
  return readdirSync(folder)
    .filter((name) => name !== "latest.json")
    .flatMap((name) => (JSON.parse(readFileSync(`${folder}/${name}`, "utf8")) as HistoryEntry[]).map((e) => e.id));
}

/** Every body in Bob's day files, day by day, each file as stored. */
function storedBodies(): string[] {
  const folder = shell.file("history", `u_${ann.userId}`, `b_${bob.userId}`);
  return readdirSync(folder)
    .filter((name) => name !== "latest.json")
    .sort()
    .flatMap((name) => (JSON.parse(readFileSync(`${folder}/${name}`, "utf8")) as HistoryEntry[]).map((e) => e.body));
}

/** What a conversation window shows, merged as the window merges the replies it gets. */
class Window {
  lines: ChatMessage[] = [];
  hasMoreOlder = false;
  take = (reply: ChatHistoryReply) => {
    const names = { myName: "Ann", buddyName: "Bob" };
    const incoming = historyLines(bob.userId, { ...reply }, names, Date.now(), 0);
    this.lines = mergeMessages(this.lines, incoming, "prepend");
    this.hasMoreOlder = reply.hasMoreOlder;
  };
  bodies = () => this.lines.filter((l) => l.from !== "system").map((l) => l.body);
  /** The window's start: the local page and the server's newest, then the catch-up. */
  static async open(store: HistoryStore): Promise<Window> {
    const window = new Window();
    window.take(await store.getHistoryForChatRequest(bob.userId, 40, undefined, true));
    window.take(await store.getHistoryForChatRequest(bob.userId, 5));
    await store.catchUpHistory(bob.userId, window.take);
    return window;
  }
  /** "Load earlier" until its button is gone, each time from the oldest line with a server id. */
  async loadAllEarlier(store: HistoryStore) {
    while (this.hasMoreOlder) {
      const oldest = this.lines.find((l) => !isLocalLine(l))!;
      this.take(await store.getHistoryForChatRequest(bob.userId, 120, oldest.id));
    }
  }
}

/**
 * Ann's program had these in an open window while it ran: stored as a server page stores them. It
 * quits more than a second (the server's time unit) before the next messages come.
 */
async function storeWhileRunning(count: number) {
  const reply = await start().getHistoryForChatRequest(bob.userId, count);
  expect(reply.messages).toHaveLength(count);
  await filesSettle();
  await new Promise((resolve) => setTimeout(resolve, 1000));
}

describe.skipIf(!findServerBinary())("catching up a conversation with the server", () => {
  beforeAll(async () => {
    server = await startServer();
    testServer.base = server.base;
    ann = await createUser(server, "Ann");
  });
  afterAll(async () => {
    await server?.stop();
  });

  beforeEach(async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    shell = installDesktopShell();
    // Every case starts a new conversation.
    bob = await createUser(server, "Bob");
    setToken(ann.token);
    await api.requestBuddy(bob.imId);
    setToken(bob.token);
    await api.acceptBuddy(ann.userId);
    setToken(ann.token);
  });
  afterEach(async () => {
    await shell.settle();
    shell.dispose();
    vi.restoreAllMocks();
    delete process.env.TZ;
  });

  it("shows and stores once what arrived while the program was closed, with the newest page already stored", async () => {
    await bobSends(10, "a");
    await storeWhileRunning(10);
    await bobSends(20, "b");

    const store = start();
    await store.prefetchLatestHistoryForBuddies([{ userId: bob.userId } as never], { force: true, limit: 5 });
    const window = await Window.open(store);
    expect(window.bodies()).toEqual([...bodies("a", 10), ...bodies("b", 20)]);
    await filesSettle();
    const ids = storedIds();
    expect(ids).toHaveLength(30);
    expect(new Set(ids).size).toBe(30);
  });

  it("fills what the files missed when the program was killed during a burst", async () => {
    await bobSends(200, "m");
    // The acknowledged messages of the last delayed write never reached the files.
    const store = start();
    const page = await api.getMessageHistory(bob.userId, 250);
    for (const message of page.messages.slice(0, 94)) {
      await store.appendHistory(bob.userId, { id: message.id, dir: "in", body: message.body, ts: message.tsUnix * 1000, attachments: [] });
    }
    await filesSettle();

    const window = await Window.open(start());
    expect(window.bodies()).toEqual(bodies("m", 200));
    await filesSettle();
    expect(new Set(storedIds()).size).toBe(200);
  });

  // Over a thousand real sends: a busy machine needs longer than the usual limit.
  it("stops at its bound; the gap outlives later catch-ups, and 'Load earlier' pages and stores it", { timeout: 180_000 }, async () => {
    process.env.TZ = "Etc/GMT-14";
    await bobSends(10, "old");
    await storeWhileRunning(10);
    const away = CATCH_UP_BOUND + 100;
    await bobSends(away, "new");

    const store = start();
    const window = await Window.open(store);
    expect(window.bodies().length).toBeLessThan(away + 10);
    expect(window.hasMoreOlder).toBe(true);
    // The socket opens again (a short server restart): a catch-up that finds nothing new.
    await store.catchUpHistory(bob.userId, window.take);
    // A day later by this zone, the hole's messages go to a day file of their own, with room for them.
    process.env.TZ = "Etc/GMT+10";
    await window.loadAllEarlier(store);
    expect(window.bodies()).toEqual([...bodies("old", 10), ...bodies("new", away)]);
    await filesSettle();
    const hole = new Set(bodies("new", 100));
    const holeIds = window.lines.filter((l) => hole.has(l.body)).map((l) => l.id);
    expect(holeIds).toHaveLength(100);
    expect(storedIds()).toEqual(expect.arrayContaining(holeIds));
  });

  // A window opened again holds only the newest messages: its pages from its oldest one must go on
  // through the gap, not jump to it.
  it("lets a window opened after a catch-up stopped at its bound reach every message by 'Load earlier'", { timeout: 180_000 }, async () => {
    await bobSends(10, "old");
    await storeWhileRunning(10);
    const away = CATCH_UP_BOUND + 100;
    await bobSends(away, "new");

    const store = start();
    await Window.open(store);
    const reopened = await Window.open(store);
    expect(reopened.bodies().length).toBeLessThan(away);
    await reopened.loadAllEarlier(store);
    expect(reopened.bodies()).toEqual([...bodies("old", 10), ...bodies("new", away)]);
    // Once paged through, the gap is gone: a window opened now pages from its own oldest message too.
    const third = await Window.open(store);
    await third.loadAllEarlier(store);
    expect(third.bodies()).toEqual([...bodies("old", 10), ...bodies("new", away)]);
  });

  it("keeps what a catch-up cut off by a failing server missed as a gap that 'Load earlier' pages", async () => {
    await bobSends(10, "old");
    await storeWhileRunning(10);
    await bobSends(300, "new");
    // The server goes away while the catch-up asks for its second page, and is back afterwards.
    let failures = 0;
    const store = createHistoryStore({
      getOwnerId: () => ann.userId,
      getMessageHistory: async (buddy, limit, before) => {
        if (before && failures++ === 0) throw new TypeError("Failed to fetch");
        return api.getMessageHistory(buddy, limit, before);
      },
    });
    const window = await Window.open(store);
    expect(failures).toBe(1);
    await store.catchUpHistory(bob.userId, window.take);
    await window.loadAllEarlier(store);
    expect(window.bodies()).toEqual([...bodies("old", 10), ...bodies("new", 300)]);
  });

  it("keeps each day's newest messages in time order, whatever stored them first", async () => {
    await bobSends(300, "m");
    const store = start();
    await store.prefetchLatestHistoryForBuddies([{ userId: bob.userId } as never], { force: true, limit: 5 });
    await Window.open(store);
    await filesSettle();
    expect(storedBodies()).toEqual(bodies("m", 300).slice(-250));
    // The next start's first paint, from the files alone, ends at the newest.
    const firstPaint = await start().getHistoryForChatRequest(bob.userId, 40, undefined, true);
    expect(firstPaint.messages.map((m) => m.body)).toEqual(bodies("m", 300).slice(-40));
  });

  it("walks from the newest message back: what came after the newest stored one reaches the files", async () => {
    await bobSends(10, "a");
    await storeWhileRunning(10);
    // Killed during a burst: "b" never reached the files; "c", pushed later, did.
    await bobSends(5, "b");
    await bobSends(5, "c");
    const running = start();
    const page = await api.getMessageHistory(bob.userId, 5);
    for (const m of page.messages) await running.appendHistory(bob.userId, { id: m.id, dir: "in", body: m.body, ts: m.tsUnix * 1000, attachments: [] });
    await filesSettle();
    await bobSends(5, "d");

    await start().catchUpHistory(bob.userId, () => {});
    await filesSettle();
    expect(storedBodies()).toEqual(expect.arrayContaining(bodies("d", 5)));
  });

  it("stops at the page that meets the local files, also where they are filed under another day", async () => {
    process.env.TZ = "Etc/GMT-14";
    await bobSends(260, "old");
    await storeWhileRunning(250);
    process.env.TZ = "Etc/GMT+10";
    await bobSends(300, "new");
    const pages: ChatHistoryReply[] = [];
    await start().catchUpHistory(bob.userId, (page) => pages.push(page));
    // The newest 250, then the 250 below them, whose older part is in the files.
    expect(pages.map((p) => p.messages.length)).toEqual([250, 250]);
  });

  it("finds a message filed under another day before a change of time zone, and stores it once", async () => {
    process.env.TZ = "Etc/GMT-14";
    await bobSends(10, "a");
    await storeWhileRunning(10);
    const before = storedIds();
    expect(before).toHaveLength(10);

    // 24 hours behind: every message now falls on the day before the one it was filed under.
    process.env.TZ = "Etc/GMT+10";
    await bobSends(3, "b");
    const store = start();
    await store.prefetchLatestHistoryForBuddies([{ userId: bob.userId } as never], { force: true, limit: 20 });
    const window = await Window.open(store);
    expect(window.bodies()).toEqual([...bodies("a", 10), ...bodies("b", 3)]);
    await filesSettle();
    const ids = storedIds();
    expect(ids).toHaveLength(13);
    expect(new Set(ids).size).toBe(13);
  });
});
