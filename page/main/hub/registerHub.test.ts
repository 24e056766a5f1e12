import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import * as api from "../../shared/api/endpoints";
import { setToken } from "../../shared/token";
import { WINDOW_EVENTS as E } from "../../shared/windowEvents";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../../testing/server";
import { DEFAULT_SETTINGS } from "../../desktop";
import type { Attachment } from "../../shared";
import { createHarness, type Harness } from "../testing/harness";
import { createGroupSessions } from "../windows/groupSessions";
import { hubServices } from "./hubServices";
import { registerHub, type HubDeps } from "./registerHub";
import { testServer } from "../testing/addresses";
import { patiently, until } from "../testing/patience";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let server: TestServer;
let ann: TestUser;
let bob: TestUser;
let cid: TestUser;

const png = new Uint8Array([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01,
  0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41,
  0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
  0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
]);

/** Uploads as the user; the multipart body is built by hand, since the page's FormData does not reach node's fetch. */
async function upload(user: TestUser, bytes: Uint8Array, filename: string, type: string) {
  const boundary = "olva-test-boundary";
  const head = `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${filename}"\r\nContent-Type: ${type}\r\n\r\n`;
  const body = Buffer.concat([Buffer.from(head), Buffer.from(bytes), Buffer.from(`\r\n--${boundary}--\r\n`)]);
  const response = await fetch(`${server.base}/attachments`, {
    method: "POST",
    headers: { Authorization: `Bearer ${user.token}`, "Content-Type": `multipart/form-data; boundary=${boundary}` },
    body,
  });
  if (!response.ok) throw new Error(`upload: ${response.status} ${await response.text()}`);
  return (await response.json()) as Attachment;
}

interface Hub {
  h: Harness;
  deps: HubDeps & {
    markAsRead: ReturnType<typeof vi.fn<typeof api.markAsRead>>;
    recordActivity: ReturnType<typeof vi.fn>; clearAttention: ReturnType<typeof vi.fn> };
  opened: string[];
  stop(): void;
}

let current: Hub | undefined;

/** The hub of Ann's main window, with these windows open beside it. */
async function startHub(windows: string[], settings = DEFAULT_SETTINGS): Promise<Hub> {
  const opened: string[] = [];
  const h = createHarness({
    windows,
    ownerId: ann.userId,
    state: { me: { userId: ann.userId, displayName: "Ann", imId: ann.imId }, settings },
    commands: { open_url: ({ url }) => void opened.push(String(url)) },
  });
  setToken(ann.token);
  const groups = createGroupSessions(h.core, {
    getOwnerId: () => ann.userId,
    refreshAll: async () => [],
    closeGroupWindow: async () => {},
  });
  const deps = {
    core: h.core,
    groups,
    ...hubServices(h.core.history, () => ann.userId, undefined, { socket: h.core.socket, me: () => h.store.get().me }),
    markAsRead: vi.fn(api.markAsRead),
    markGroupAsRead: vi.fn(api.markGroupAsRead),
    recordActivity: vi.fn(),
    clearAttention: vi.fn(),
  };
  const unlisten = await registerHub(deps);
  current = { h, deps, opened, stop: unlisten };
  return current;
}

const settle = () => current!.h.shell.settle();

describe.skipIf(!findServerBinary())("the main window's hub", () => {
  beforeAll(async () => {
    server = await startServer();
    testServer.base = server.base;
    [ann, bob, cid] = [await createUser(server, "Ann"), await createUser(server, "Bob"), await createUser(server, "Cid")];
    setToken(ann.token);
    await api.requestBuddy(bob.imId);
    setToken(bob.token);
    await api.acceptBuddy(ann.userId);
  });

  afterAll(async () => {
    await server?.stop();
  });

  afterEach(async () => {
    vi.useRealTimers();
    current?.stop();
    await current?.h.dispose();
    current = undefined;
  });

  it("ignores requests without their id and drops socket work while the socket is down", async () => {
    const { h, deps, opened } = await startHub(["chat-7", "group-s1"]);
    const chat = h.peer("chat-7");
    const group = h.peer("group-s1");
    await chat.listen(E.CACHED_MESSAGES, E.CHAT_HISTORY, E.PRESENCE_UPDATE, E.CHAT_ERROR);
    await group.listen(E.GROUP_HISTORY);
    h.ws.readyState = 3;
    const ignored: [string, unknown][] = [
      [E.REQUEST_CACHED_MESSAGES, {}],
      [E.REQUEST_CHAT_HISTORY, { buddyUserId: 0, limit: 40 }],
      [E.PRESENCE_REQUEST, { buddyUserId: "seven" }],
      [E.REQUEST_GROUP_HISTORY, { sessionId: "   " }],
      [E.CHAT_SEND, { toUserId: 7, body: "   ", attachments: [] }],
      [E.CHAT_SEND, { toUserId: 0, body: "hi" }],
      [E.CLEAR_CACHED_MESSAGES, { buddyUserId: 0 }],
      [E.OPEN_URL, { url: "   " }],
      [E.START_GROUP_CHAT, { selectedUserIds: [bob.userId] }],
      [E.CHAT_TYPING, { toUserId: bob.userId, isTyping: true }],
      [E.CHAT_NUDGE, { toUserId: bob.userId }],
      [E.GROUP_RENAME, { sessionId: "s1", name: "New" }],
      [E.GROUP_READ, { sessionId: " " }],
    ];
    for (const [event, payload] of ignored) await chat.emit(event, payload);
    await settle();
    expect(h.shell.emitted.filter((e) => e.from === "main")).toEqual([]);
    expect(h.ws.sent).toEqual([]);
    expect(opened).toEqual([]);
    expect(deps.markGroupAsRead).not.toHaveBeenCalled();
    expect(h.shell.writesOf("settings.json")).toEqual([]);
  });

  it("answers cached messages and presence to every window, by buddy id", async () => {
    const settings = {
      ...DEFAULT_SETTINGS,
      profile: { ...DEFAULT_SETTINGS.profile, cachedMessages: { "7": [{ body: "hey", ts: 5 }], "9": [{ body: "other", ts: 6 }] } },
    };
    const { h } = await startHub(["chat-7", "chat-9"], settings);
    h.store.set({ presence: { 9: { state: "away", note: "lunch", nowPlaying: "", avatarVersion: 3, device: "web" } } });
    const [seven, nine] = [h.peer("chat-7"), h.peer("chat-9")];
    for (const peer of [seven, nine]) await peer.listen(E.CACHED_MESSAGES, E.PRESENCE_UPDATE);

    await seven.emit(E.REQUEST_CACHED_MESSAGES, { buddyUserId: 7 });
    await seven.emit(E.PRESENCE_REQUEST, { buddyUserId: 7 });
    await nine.emit(E.PRESENCE_REQUEST, { buddyUserId: 9 });
    await nine.emit(E.REQUEST_CACHED_MESSAGES, { buddyUserId: 12 });
    await settle();

    const answers = [
      { buddyUserId: 7, messages: [{ body: "hey", ts: 5 }] },
      { buddyUserId: 12, messages: [] },
    ];
    const presence = [
      { userId: 7, state: "online", note: "", nowPlaying: "", avatarVersion: 0 },
      { userId: 9, state: "away", note: "lunch", nowPlaying: "", avatarVersion: 3 },
    ];
    for (const peer of [seven, nine]) {
      expect(peer.received(E.CACHED_MESSAGES)).toEqual(answers);
      expect(peer.received(E.PRESENCE_UPDATE)).toEqual(presence);
    }
  });

  it("answers presence with the newest entry, one still waiting for the once-a-second batch included", async () => {
    const { h } = await startHub(["chat-9"]);
    const nine = h.peer("chat-9");
    await nine.listen(E.PRESENCE_UPDATE);
    h.core.presence.set(9, { state: "online", note: "", nowPlaying: "", avatarVersion: 1 });
    h.core.presence.set(9, { state: "away", note: "lunch", nowPlaying: "", avatarVersion: 1 });
    expect(h.store.get().presence[9]?.state).toBe("online");
    await nine.emit(E.PRESENCE_REQUEST, { buddyUserId: 9 });
    await settle();
    expect(nine.received(E.PRESENCE_UPDATE)).toEqual([{ userId: 9, state: "away", note: "lunch", nowPlaying: "", avatarVersion: 1 }]);
  });

  it("answers history requests from the local files and the server, each with its buddy id", async () => {
    const { h } = await startHub(["chat-7"]);
    const chat = h.peer("chat-7");
    await chat.listen(E.CHAT_HISTORY);
    await h.history.appendHistory(7, { id: "m1", dir: "in", body: "stored", ts: Date.now() });
    setToken(ann.token);
    await api.sendMessage(bob.userId, "from the server");

    await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: 7, limit: 40, localOnly: true });
    await chat.emit(E.REQUEST_CHAT_HISTORY, { buddyUserId: bob.userId, limit: 5, localOnly: false });
    await vi.waitFor(() => expect(chat.received(E.CHAT_HISTORY).length).toBeGreaterThanOrEqual(2), patiently);

    // Each buddy's first answer; the server page is followed by its catch-up.
    const byBuddy = Object.fromEntries(
      [...chat.received(E.CHAT_HISTORY)].reverse().map((r) => [(r as { buddyUserId: number }).buddyUserId, r]),
    );
    expect(byBuddy[7]).toMatchObject({ messages: [{ id: "m1", body: "stored" }], isFallback: true, hasMoreOlder: false });
    expect(byBuddy[bob.userId]).toMatchObject({ messages: [{ dir: "out", body: "from the server" }], isFallback: false });
  });

  it("answers a group history request without a limit with at most 200, also when empty", async () => {
    const { h } = await startHub(["group-local"]);
    const group = h.peer("group-local");
    await group.listen(E.GROUP_HISTORY);
    for (let i = 0; i < 205; i++) {
      await h.history.appendGroupHistory("local", { id: `g${i}`, fromUserId: 3, fromName: "C", body: String(i), ts: i + 1 });
    }
    // The server knows no such sessions, so the local copy answers.
    await group.emit(E.REQUEST_GROUP_HISTORY, { sessionId: " local " });
    await group.emit(E.REQUEST_GROUP_HISTORY, { sessionId: "nothing", limit: 300 });
    await vi.waitFor(() => expect(group.received(E.GROUP_HISTORY)).toHaveLength(2), patiently);
    const [local, nothing] = group.received(E.GROUP_HISTORY) as { sessionId: string; messages: { id: string }[] }[];
    expect(local.sessionId).toBe("local");
    expect(local.messages.map((m) => m.id)).toEqual(Array.from({ length: 200 }, (_, i) => `g${i + 5}`));
    expect(nothing).toEqual({ sessionId: "nothing", messages: [] });
  });

  it("posts a message, stores it and caches its attachment for the conversation window", async () => {
    const { h } = await startHub([`chat-${bob.userId}`]);
    const chat = h.peer(`chat-${bob.userId}`);
    await chat.listen(E.ATTACHMENT_CACHED, E.CHAT_ERROR, E.CHAT_SENT);
    const uploaded = await upload(ann, png, "dot.png", "image/png");

    await chat.emit(E.CHAT_SEND, {
      toUserId: bob.userId,
      body: "picture",
      clientMsgId: "c1",
      attachments: [{ ...uploaded, localPath: "/etc/passwd" }],
    });
    await vi.waitFor(() => expect(chat.received(E.ATTACHMENT_CACHED)).toHaveLength(1), patiently);

    const [cached] = chat.received(E.ATTACHMENT_CACHED) as { buddyUserId: number; msgId: string; attachments: { localPath: string }[] }[];
    expect(cached.buddyUserId).toBe(bob.userId);
    expect(cached.attachments[0].localPath).toBe(h.shell.file("attachments", `${uploaded.sha256}.png`));
    // An earlier case's held-back write may land in these files (file commands go to the shell of the
    // moment) with its message to Bob: only this one is looked at.
    const stored = (await h.history.getHistoryForChatRequest(bob.userId, 40, undefined, true)).messages.filter((m) => m.body === "picture");
    expect(stored).toEqual([expect.objectContaining({ id: cached.msgId, dir: "out", attachments: cached.attachments })]);
    expect(chat.received(E.CHAT_ERROR)).toEqual([]);
    // The window's own copy learns the server's id and time.
    expect(chat.received(E.CHAT_SENT)).toEqual([{ toUserId: bob.userId, clientMsgId: "c1", msgId: cached.msgId, ts: stored[0]!.ts }]);
  });

  it("tells the conversation window why a message was refused and which one, storing nothing", async () => {
    const { h } = await startHub([`chat-${cid.userId}`]);
    const chat = h.peer(`chat-${cid.userId}`);
    await chat.listen(E.CHAT_ERROR, E.CHAT_SENT);
    await chat.emit(E.CHAT_SEND, { toUserId: cid.userId, body: "hello stranger", clientMsgId: "c2", attachments: [] });
    await vi.waitFor(() => expect(chat.received(E.CHAT_ERROR)).toHaveLength(1), patiently);
    expect(chat.received(E.CHAT_ERROR)).toEqual([{ message: expect.stringMatching(/^404 .*not one of your buddies/), clientMsgId: "c2" }]);
    expect(chat.received(E.CHAT_SENT)).toEqual([]);
    expect((await h.history.getHistoryForChatRequest(cid.userId, 40, undefined, true)).messages).toEqual([]);
  });

  it("names no message when the server holds it and only the local copy could not be written", async () => {
    const { h } = await startHub([`chat-${bob.userId}`]);
    const chat = h.peer(`chat-${bob.userId}`);
    await chat.listen(E.CHAT_ERROR, E.CHAT_SENT);
    vi.spyOn(h.history, "appendHistory").mockRejectedValueOnce(new Error("disk full"));
    await chat.emit(E.CHAT_SEND, { toUserId: bob.userId, body: "kept by the server", clientMsgId: "c3", attachments: [] });
    await vi.waitFor(() => expect(chat.received(E.CHAT_ERROR)).toEqual([{ message: "disk full" }]), patiently);
    expect(chat.received(E.CHAT_SENT)).toEqual([expect.objectContaining({ clientMsgId: "c3" })]);
  });

  it("marks a buddy read locally every time and on the server at most once a second, none skipped", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const { h, deps } = await startHub(["chat-7"]);
    h.store.set({ unreadCounts: { [bob.userId]: 3, 9: 1 } });
    // The window has what the server holds.
    expect(await deps.historyAnswers.catchUp(bob.userId)).toBe(true);
    const chat = h.peer("chat-7");
    const readAt = async (ms: number, serverCalls: number, writes: number) => {
      vi.setSystemTime(new Date(Date.UTC(2026, 0, 5, 12, 0, 0, ms)));
      await chat.emit(E.CHAT_READ, { buddyUserId: bob.userId });
      await until(() => expect(h.shell.writesOf("settings.json")).toHaveLength(writes));
      await settle();
      await until(() => expect(deps.markAsRead).toHaveBeenCalledTimes(serverCalls));
      await Promise.allSettled(deps.markAsRead.mock.results.map((r) => r.value));
    };
    await readAt(0, 1, 1);
    // Already read in the settings copy: nothing new to write.
    await readAt(300, 1, 1);
    expect(h.store.get().unreadCounts).toEqual({ [bob.userId]: 0, 9: 1 });
    expect(JSON.parse(h.shell.writesOf("settings.json")[0]).profile.unreadCounts).toEqual({ [bob.userId]: 0 });
    vi.setSystemTime(new Date(Date.UTC(2026, 0, 5, 12, 0, 1, 300)));
    await until(() => expect(deps.markAsRead).toHaveBeenCalledTimes(2)); // the one held back, once the second is over
    // A needless save would have been held back as long and queued before it: by now it is written.
    await settle();
    expect(h.shell.writesOf("settings.json")).toHaveLength(1);
  });

  it("refuses group messages it cannot send, and sends the rest as received", async () => {
    const { h } = await startHub(["group-s1"]);
    const group = h.peer("group-s1");
    await group.listen(E.GROUP_SEND_FAILED);
    await group.emit(E.GROUP_SEND, { sessionId: "s1", body: "  ", clientMsgId: "c1" });
    await settle();
    h.ws.readyState = 3;
    await group.emit(E.GROUP_SEND, { sessionId: "s1", body: "hi", clientMsgId: "c2" });
    await settle();
    h.ws.readyState = 1;
    await group.emit(E.GROUP_SEND, { sessionId: "s1", body: "hi there ", clientMsgId: "c3" });
    await settle();
    expect(group.received(E.GROUP_SEND_FAILED)).toEqual([
      { clientMsgId: "c1", error: "Missing session ID or message body" },
      { sessionId: "s1", clientMsgId: "c2", error: "Not connected to server" },
    ]);
    expect(h.ws.sent).toEqual(['{"type":"GROUP_MSG_SEND","data":{"sessionId":"s1","body":"hi there ","clientMsgId":"c3","attachments":[]}}']);
  });

  it("turns the other requests into frames, commands and state", async () => {
    const { h, deps, opened } = await startHub(["chat-7", "group-s1", "start-group-chat"]);
    h.store.set({ groupUnreadCounts: { s1: 4, s2: 1 } });
    const chat = h.peer("chat-7");
    await chat.emit(E.CHAT_TYPING, { toUserId: 7, isTyping: 1 });
    await chat.emit(E.CHAT_NUDGE, { toUserId: 7 });
    await chat.emit(E.OPEN_URL, { url: "  https://example.test/a  " });
    await chat.emit(E.USER_ACTIVE, { ts: 1 });
    await chat.emit(E.ACTIVITY_CLEAR);
    const group = h.peer("group-s1");
    await group.emit(E.GROUP_RENAME, { sessionId: "s1", name: "  Team  " });
    await group.emit(E.GROUP_JOIN, { sessionId: "s1" });
    await group.emit(E.GROUP_READ, { sessionId: " s1 " });
    await h.peer("start-group-chat").emit(E.START_GROUP_CHAT, { selectedUserIds: [bob.userId, 12] });
    await settle();

    expect(h.ws.sent).toEqual([
      '{"type":"TYPING","data":{"toUserId":7,"isTyping":true}}',
      '{"type":"NUDGE","data":{"toUserId":7}}',
      '{"type":"RENAME_GROUP_SESSION","data":{"sessionId":"s1","name":"Team"}}',
      '{"type":"JOIN_GROUP_SESSION","data":{"sessionId":"s1"}}',
      `{"type":"CREATE_GROUP_SESSION","data":{"inviteUserIds":[${bob.userId},12]}}`,
    ]);
    expect(opened).toEqual(["https://example.test/a"]);
    expect(deps.recordActivity).toHaveBeenCalledTimes(1);
    expect(deps.clearAttention).toHaveBeenCalledTimes(1);
    expect(h.store.get().groupUnreadCounts).toEqual({ s2: 1 });
    expect(deps.markGroupAsRead).toHaveBeenCalledWith("s1");
    expect(h.store.get().recentGroups).toEqual([
      expect.objectContaining({ memberUserIds: [bob.userId, 12], memberNames: [String(bob.userId), "12"] }),
    ]);
  });

  it("empties one buddy's cached messages and writes the settings at once", async () => {
    const settings = {
      ...DEFAULT_SETTINGS,
      profile: { ...DEFAULT_SETTINGS.profile, cachedMessages: { "7": [{ body: "a", ts: 1 }], "9": [{ body: "b", ts: 2 }] } },
    };
    const { h } = await startHub(["chat-7"], settings);
    await h.peer("chat-7").emit(E.CLEAR_CACHED_MESSAGES, { buddyUserId: 7 });
    await vi.waitFor(() => expect(h.shell.writesOf("settings.json")).toHaveLength(1), patiently);
    expect(JSON.parse(h.shell.writesOf("settings.json")[0]).profile.cachedMessages).toEqual({ "7": [], "9": [{ body: "b", ts: 2 }] });
  });
});
