import { afterEach, describe, expect, it, vi } from "vitest";
import * as api from "../../shared/api/endpoints";
import { clearToken, setToken } from "../../shared/token";
import { WINDOW_EVENTS as E } from "../../shared/windowEvents";
import { i18n, initI18n } from "../../shared";
import { findServerBinary } from "../../testing/server";
import { createHarness, type Harness } from "../testing/harness";
import { useGroupScene } from "../testing/groupScene";
import { createGroupSessions } from "./groupSessions";
import { createWindowOps, type WindowOps } from "./openWindows";
import { testServer } from "../testing/addresses";
import { patiently } from "../testing/patience";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let h: Harness;
let ops: WindowOps;

function start(windows: string[] = [], ownerId = 1) {
  h = createHarness({ windows, ownerId });
  const groups = createGroupSessions(h.core, { getOwnerId: () => ownerId, refreshAll: async () => [], closeGroupWindow: async () => {} });
  ops = createWindowOps(h.core, groups);
  return h;
}

const bo = { userId: 7, imId: "111 222 333", displayName: "Bo" };

afterEach(async () => {
  vi.useRealTimers();
  await h?.dispose();
  clearToken();
});

describe("conversation and start-group windows", () => {
  it("creates a conversation window and tells it the buddy's presence 150 ms later", async () => {
    vi.useFakeTimers();
    start();
    h.store.set({ me: { userId: 1, displayName: "", imId: "1" } });
    await ops.openChat(bo);
    const chat = h.peer("chat-7");
    await chat.listen(E.PRESENCE_UPDATE);
    expect(h.shell.window("chat-7")?.options).toMatchObject({ url: "/chat?buddy=111%20222%20333&name=Bo&uid=7", title: "Chat \u2013 Bo" });

    h.store.set({ presence: { 7: { state: "busy", note: "call", nowPlaying: "", avatarVersion: 2, device: "web" } } });
    await vi.advanceTimersByTimeAsync(149);
    expect(chat.received(E.PRESENCE_UPDATE)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await h.shell.settle();
    expect(chat.received(E.PRESENCE_UPDATE)).toEqual([{ userId: 7, state: "busy", note: "call", nowPlaying: "", avatarVersion: 2 }]);
  });

  it("shows and focuses a window that is open already, and tells a buddy without presence is offline", async () => {
    start(["chat-7", "start-group-chat"]);
    const chat = h.peer("chat-7");
    await chat.listen(E.PRESENCE_UPDATE);
    await ops.openChat(bo);
    await h.shell.settle();
    expect(h.shell.calls.filter((c) => c.cmd === "plugin:webview|create_webview_window")).toEqual([]);
    expect(h.shell.window("chat-7")?.focused).toBe(true);
    expect(chat.received(E.PRESENCE_UPDATE)).toEqual([{ userId: 7, state: "offline", note: "", nowPlaying: "", avatarVersion: 0 }]);

    await ops.openStartGroupChat();
    expect(h.shell.window("start-group-chat")?.focused).toBe(true);
    expect(h.shell.labels()).toEqual(["main", "chat-7", "start-group-chat"]);
  });

  it("tells a window it raises the buddy's newest presence, one still waiting for the once-a-second batch included", async () => {
    start(["chat-7"]);
    const chat = h.peer("chat-7");
    await chat.listen(E.PRESENCE_UPDATE);
    h.core.presence.set(7, { state: "online", note: "", nowPlaying: "", avatarVersion: 0 });
    h.core.presence.set(7, { state: "busy", note: "call", nowPlaying: "", avatarVersion: 0 });
    await ops.openChat(bo);
    await h.shell.settle();
    expect(chat.received(E.PRESENCE_UPDATE)).toEqual([{ userId: 7, state: "busy", note: "call", nowPlaying: "", avatarVersion: 0 }]);
  });

  it("titles a new start-group window in the interface language", async () => {
    initI18n("da");
    await i18n.changeLanguage("da");
    start();
    await ops.openStartGroupChat();
    expect(h.shell.window("start-group-chat")?.options).toMatchObject({ title: "Start gruppechat", minWidth: 360, minHeight: 400 });
    await i18n.changeLanguage("en");
  });

  it("puts a failing window lookup in the banner", async () => {
    start();
    h.shell.intercept("plugin:window|get_all_windows", () => {
      throw new Error("timed out");
    });
    await ops.openChat(bo);
    expect(h.store.get().banner?.text).toBe(i18n.t("errors.timeoutAction", { action: i18n.t("actions.openChat") }));
  });
});

describe("a group window's opening without a server", () => {
  const session = { id: "s1", name: "Team", participants: { "1": "Me" }, lastActivity: 0, creatorId: 1 };

  it("stops waiting for the window after 10 s and sends nothing to a late one", async () => {
    vi.useFakeTimers();
    start();
    h.store.set({ groupSessions: [session] });
    await ops.openGroupChat("s1");
    const group = h.peer("group-s1");
    await group.listen(E.GROUP_PARTICIPANT_STATE);
    await vi.advanceTimersByTimeAsync(9999);
    expect(h.shell.window("main")?.isListening(E.GROUP_WINDOW_READY)).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.shell.window("main")?.isListening(E.GROUP_WINDOW_READY)).toBe(false);
    await group.emit(E.GROUP_WINDOW_READY, { sessionId: "s1" });
    await h.shell.settle();
    expect(group.received(E.GROUP_PARTICIPANT_STATE)).toEqual([]);
  });

  it("shows the banner and opens nothing when the list cannot be fetched", async () => {
    start();
    await ops.openGroupChat("gone");
    expect(h.store.get().banner?.text).toBe("Your session has expired. Please log in again.");
    expect(h.shell.labels()).toEqual(["main"]);
  });
});

describe.skipIf(!findServerBinary())("a group window's opening against olva-server", () => {
  const sceneOf = useGroupScene((url) => (testServer.base = url));

  it("shows the banner and opens nothing for a session the server does not list", async () => {
    start([], sceneOf().ann.userId);
    setToken(sceneOf().ann.token);
    await ops.openGroupChat("gone");
    expect(h.store.get().banner?.text).toBe("Group session not found: gone");
    expect(h.store.get().groupSessions.map((s) => s.id)).toEqual([sceneOf().sessionId]);
    expect(h.shell.labels()).toEqual(["main"]);
  });

  it("joins, waits for the window to listen, then sends participants, presence and history", async () => {
    const { ann, bob, cid, sessionId } = sceneOf();
    start([], ann.userId);
    setToken(ann.token);
    const label = `group-${sessionId}`;
    h.store.set({
      me: { userId: ann.userId, displayName: "Ann", imId: ann.imId },
      buddies: [{ userId: bob.userId, imId: bob.imId, displayName: "Bobby" }],
      groupSessions: await api.listGroupSessions(),
      groupUnreadCounts: { [sessionId]: 2 },
      presence: { [bob.userId]: { state: "away", note: "afk", nowPlaying: "", avatarVersion: 0, device: "web" } },
    });

    await ops.openGroupChat(sessionId);
    expect(h.shell.window(label)?.options).toMatchObject({ url: `/group-chat?sessionId=${sessionId}&name=`, title: "Group \u2013 " });
    expect(h.store.get().groupUnreadCounts).toEqual({});
    expect(h.frames()).toEqual([{ type: "JOIN_GROUP_SESSION", data: { sessionId } }]);

    const group = h.peer(label);
    await group.listen(E.GROUP_PARTICIPANT_STATE, E.PRESENCE_UPDATE, E.GROUP_HISTORY);
    await group.emit(E.GROUP_WINDOW_READY, { sessionId: "another" });
    await h.shell.settle();
    expect(group.received(E.GROUP_PARTICIPANT_STATE)).toEqual([]);

    await group.emit(E.GROUP_WINDOW_READY, { sessionId });
    await vi.waitFor(() => expect(group.received(E.GROUP_HISTORY)).toHaveLength(1), patiently);
    const [first, second] = [ann, bob].sort((a, b) => a.userId - b.userId);
    expect(group.received(E.GROUP_PARTICIPANT_STATE)).toEqual(
      [first, second].map((u) => ({
        sessionId,
        userId: u.userId,
        name: u.displayName,
        status: "active",
        role: u === bob ? "creator" : "member",
        ts: expect.any(Number),
      })),
    );
    expect(group.received(E.PRESENCE_UPDATE)).toEqual(
      expect.arrayContaining([
        { userId: ann.userId, state: "online", device: "desktop", note: "", nowPlaying: "", avatarVersion: 0 },
        { userId: bob.userId, state: "away", device: "web", note: "afk", nowPlaying: "", avatarVersion: 0 },
      ]),
    );
    const [history] = group.received(E.GROUP_HISTORY) as { messages: { fromName: string; body: string }[] }[];
    expect(history.messages.map((m) => [m.fromName, m.body])).toEqual([
      ["Bob", "from Bob"],
      [`User ${cid.userId}`, "from Cid"],
    ]);
    expect(h.shell.window("main")?.isListening(E.GROUP_WINDOW_READY)).toBe(false);
  });
});
