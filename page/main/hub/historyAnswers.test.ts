// An open conversation window catches up when the socket opens again (after a drop, after a sign-in of
// the same account), and the server hears it read only once the window has the messages.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import * as api from "../../shared/api/endpoints";
import { setToken } from "../../shared/token";
import { WINDOW_EVENTS as E, type ChatHistoryReply } from "../../shared/windowEvents";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../../testing/server";
import { createHarness, type Harness } from "../testing/harness";
import { testServer } from "../testing/addresses";
import { patiently } from "../testing/patience";
import { createGroupSessions } from "../windows/groupSessions";
import { hubServices } from "./hubServices";
import { registerHub } from "./registerHub";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let server: TestServer;
let ann: TestUser;
let bob: TestUser;
let h: Harness | undefined;
let stopHub: (() => void) | undefined;

async function bobSends(...texts: string[]) {
  setToken(bob.token);
  for (const text of texts) await api.sendMessage(ann.userId, text);
  setToken(ann.token);
}

/** Ann's main window with Bob's conversation window open; the files hold what that window was shown. */
async function mainWindow(markAsRead = vi.fn(api.markAsRead)) {
  h = createHarness({ windows: [`chat-${bob.userId}`], ownerId: ann.userId, state: { me: { userId: ann.userId, displayName: "Ann", imId: ann.imId } } });
  const { historyAnswers, sends } = hubServices(h.history, () => ann.userId);
  stopHub = await registerHub({
    sends,
    core: h.core,
    groups: createGroupSessions(h.core, { getOwnerId: () => ann.userId, refreshAll: async () => [], closeGroupWindow: async () => {} }),
    historyAnswers,
    markAsRead,
    markGroupAsRead: vi.fn(),
    recordActivity: vi.fn(),
    clearAttention: vi.fn(),
  });
  const chat = h.peer(`chat-${bob.userId}`);
  await chat.listen(E.CHAT_HISTORY);
  const shown = () => (chat.received(E.CHAT_HISTORY) as ChatHistoryReply[]).flatMap((r) => r.messages.map((m) => m.body));
  return { historyAnswers, chat, shown };
}

describe.skipIf(!findServerBinary())("catching up the open conversation windows", () => {
  beforeAll(async () => {
    server = await startServer();
    testServer.base = server.base;
    [ann, bob] = [await createUser(server, "Ann"), await createUser(server, "Bob")];
    setToken(ann.token);
    await api.requestBuddy(bob.imId);
    setToken(bob.token);
    await api.acceptBuddy(ann.userId);
    setToken(ann.token);
  });
  afterAll(async () => {
    await server?.stop();
  });
  afterEach(async () => {
    stopHub?.();
    await h?.dispose();
    h = undefined;
  });

  it("brings in what was posted while the socket was down, before the server hears it read", async () => {
    await bobSends("before 1", "before 2");
    const readAt: string[][] = [];
    const { historyAnswers, chat, shown } = await mainWindow(
      vi.fn(async (buddy: number) => {
        readAt.push(shown());
        return api.markAsRead(buddy);
      }),
    );
    await h!.history.getHistoryForChatRequest(bob.userId, 5);
    await bobSends("during 1", "during 2");

    const caughtUp = historyAnswers.catchUpOpenWindows();
    await chat.emit(E.CHAT_READ, { buddyUserId: bob.userId });
    await caughtUp;
    await vi.waitFor(() => expect(readAt).toHaveLength(1), patiently);
    expect(readAt[0]).toEqual(expect.arrayContaining(["during 1", "during 2"]));
    expect(shown().filter((body) => body.startsWith("during"))).toEqual(["during 1", "during 2"]);
  });

  it("after a sign-in with the window still open, also shows the newest messages the prefetch stored first", async () => {
    await bobSends("seen 1", "seen 2");
    const { historyAnswers, shown } = await mainWindow();
    await h!.history.getHistoryForChatRequest(bob.userId, 5);
    await bobSends("away 1", "away 2", "away 3");

    // The new session's start stores the newest messages before its socket opens.
    await h!.history.prefetchLatestHistoryForBuddies([{ userId: bob.userId } as never], { force: true, limit: 5 });
    await historyAnswers.catchUpOpenWindows();
    expect(shown()).toEqual(expect.arrayContaining(["away 1", "away 2", "away 3"]));
  });

  it("follows the answer to the window's request for the newest server page with a catch-up", async () => {
    await bobSends("first");
    const { chat } = await mainWindow();
    await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 5 });
    await vi.waitFor(() => expect(chat.received(E.CHAT_HISTORY)).toHaveLength(2), patiently);
    const [newest, caughtUp] = chat.received(E.CHAT_HISTORY) as ChatHistoryReply[];
    expect(newest!.messages.at(-1)?.body).toBe("first");
    expect(caughtUp!.messages.at(-1)?.body).toBe("first");
  });

  it("tells the server a newly opened window read only what its catch-up put there, and nothing when it failed", async () => {
    const readAt: string[][] = [];
    const { chat, shown } = await mainWindow(
      vi.fn(async (buddy: number) => {
        readAt.push(shown());
        return api.markAsRead(buddy);
      }),
    );
    await bobSends(...Array.from({ length: 10 }, (_, i) => `unseen ${i + 1}`));
    // The window's start, with the read its cached answer sends right after.
    const opening = async () => {
      await chat.emit(E.REQUEST_CACHED_MESSAGES, { buddyUserId: bob.userId });
      await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 40, localOnly: true });
      await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 5, localOnly: false });
      await chat.emit(E.CHAT_READ, { buddyUserId: bob.userId });
    };
    await opening();
    await vi.waitFor(() => expect(readAt).toHaveLength(1), patiently);
    expect(readAt[0]).toEqual(expect.arrayContaining(Array.from({ length: 10 }, (_, i) => `unseen ${i + 1}`)));

    // Opened again while the server cannot be reached: its catch-up fails, and nothing is marked read.
    const base = testServer.base;
    testServer.base = "http://127.0.0.1:9";
    try {
      const replies = chat.received(E.CHAT_HISTORY).length;
      await opening();
      await vi.waitFor(() => expect(chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(replies + 2), patiently);
      await h!.shell.settle();
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(readAt).toHaveLength(1);
    } finally {
      testServer.base = base;
    }
  });

  it("runs two catch-ups of one buddy one after the other: the second finds nothing new on its first page", async () => {
    await bobSends(...Array.from({ length: 300 }, (_, i) => `many ${i + 1}`));
    const { historyAnswers, chat } = await mainWindow();
    const [first, second] = await Promise.all([historyAnswers.catchUp(bob.userId), historyAnswers.catchUp(bob.userId)]);
    expect([first, second]).toEqual([true, true]);
    await h!.shell.settle();
    // Two pages for the first, one for the second.
    expect(chat.received(E.CHAT_HISTORY)).toHaveLength(3);
  });

  it("answers a buddy's pages one at a time, in the order asked, after the running catch-up's", async () => {
    await bobSends(...Array.from({ length: 300 }, (_, i) => `paged ${i + 1}`));
    const { historyAnswers, chat } = await mainWindow();
    const older = (await api.getMessageHistory(bob.userId, 150)).messages[0]!;
    const oldest = (await api.getMessageHistory(bob.userId, 250)).messages[0]!;
    const caughtUp = historyAnswers.catchUp(bob.userId);
    // Two clicks on "Load earlier": the first page has many more messages to store than the second.
    await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 120, before: older.id });
    await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 120, before: oldest.id });
    await caughtUp;
    const newestOf = () => (chat.received(E.CHAT_HISTORY) as ChatHistoryReply[]).map((r) => r.messages.at(-1)?.body);
    await vi.waitFor(() => expect(newestOf().filter((body) => body === "paged 50")).toHaveLength(2), patiently);
    await h!.shell.settle();
    // The catch-up walks from the newest message back to the first (earlier tests' messages below
    // these); the window then gets what it asked, in order.
    const got = newestOf();
    expect(got[0]).toBe("paged 300");
    expect(got.slice(-2)).toEqual(["paged 150", "paged 50"]);
    expect(got.slice(1, -2)).toContain("paged 50");
  });

});
