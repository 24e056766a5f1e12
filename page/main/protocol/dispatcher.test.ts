import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Attachment, GroupSession } from "../../shared";
import { DEFAULT_SETTINGS, type AppSettings } from "../../desktop";
import { FakeWebSocket } from "../../testing/fakeWebSocket";
import { createHarness } from "../testing/harness";
import { SOON_SAVE_INTERVAL_MS } from "../state/core";
import { REFRESH_DELAY_MS } from "../state/refresh";
import { createFrameDispatcher, NOTIFY_INTERVAL_MS, type FrameDispatcherDeps } from "./dispatcher";
import { CACHED_MESSAGES_PER_BUDDY } from "./receivedInSettings";

const NOW = 1_750_000_000_000;
const att: Attachment = { id: "a1", sha256: "ab".repeat(32), mime: "image/png", filename: "x.png" };
const session = (id: string, participants: Record<string, string>, name = ""): GroupSession => ({
  id,
  name,
  participants,
  participantCount: Object.keys(participants).length,
  lastActivity: 0,
  creatorId: 1,
});

/** The main window's state as plain values, with every call written to one ordered log. */
function fakeState(overrides: Partial<FrameDispatcherDeps> = {}) {
  const log: unknown[][] = [];
  const state = {
    settings: DEFAULT_SETTINGS as AppSettings,
    unread: {} as Record<string, number>,
    groupUnread: {} as Record<string, number>,
    sessions: [session("s1", { 1: "Me", 5: "Eve" }, "Team")],
    ownId: 1,
    focused: new Map<string, boolean | Error>(),
    relisted: [session("s1", { 1: "Me" }, "From server")],
  };
  // Loosely typed on purpose: each recorder stands in for a differently typed dependency.
  type Loose = (...args: any[]) => any;
  const record =
    (name: string, result?: Loose): Loose =>
    (...args: unknown[]) => {
      log.push([name, ...args]);
      return result?.(...args);
    };
  const deps: FrameDispatcherDeps = {
    emit: record("emit", async () => {}),
    emitTo: record("emitTo", async () => {}),
    isWindowFocused: record("isWindowFocused", async (label: string) => {
      const answer = state.focused.get(label);
      if (answer instanceof Error) throw answer;
      return answer ?? false;
    }),
    cacheAttachment: record("cacheAttachment", async (a: Attachment) => `/cache/${a.sha256}.png`),
    playSound: record("playSound"),
    listGroupSessions: record("listGroupSessions", async () => state.relisted),
    history: {
      appendHistory: record("appendHistory", async () => {}),
      updateHistoryMessageAttachments: record("updateHistoryMessageAttachments", async () => {}),
      appendGroupHistory: record("appendGroupHistory", async () => {}),
    } as FrameDispatcherDeps["history"],
    getOwnUserId: () => state.ownId,
    setPresenceEntry: record("setPresenceEntry"),
    replaceUnreadCounts: record("replaceUnreadCounts", (c: Record<string, number>) => void (state.unread = c)),
    replaceGroupUnreadCounts: record("replaceGroupUnreadCounts", (c: Record<string, number>) => void (state.groupUnread = c)),
    incrementUnread: record("incrementUnread", (id: number) => void (state.unread = { ...state.unread, [id]: (state.unread[id] ?? 0) + 1 })),
    incrementGroupUnread: record("incrementGroupUnread", (id: string) => {
      state.groupUnread = { ...state.groupUnread, [id]: (state.groupUnread[id] ?? 0) + 1 };
    }),
    updateSettings: record("updateSettings", (change: (s: AppSettings) => AppSettings) => void (state.settings = change(state.settings))),
    saveSettingsSoon: record("saveSettingsSoon"),
    updateGroupSessions: record("updateGroupSessions", (change: (s: GroupSession[]) => GroupSession[]) => {
      state.sessions = change(state.sessions);
    }),
    scheduleRefresh: record("scheduleRefresh"),
    requestAttention: record("requestAttention"),
    recordRecentGroup: record("recordRecentGroup"),
    joinGroupSession: record("joinGroupSession"),
    closeGroupWindow: record("closeGroupWindow"),
    ...overrides,
  };
  const socket = new FakeWebSocket("ws://x/ws");
  socket.open();
  const dispatch = createFrameDispatcher(deps);
  const receive = (type: string, data: unknown) =>
    dispatch(new MessageEvent("message", { data: JSON.stringify({ type, data }) }), socket as unknown as WebSocket);
  const names = () => log.map((entry) => (entry[0] === "emitTo" ? `emitTo ${entry[1]} ${entry[2]}` : entry[0] === "emit" ? `emit ${entry[1]}` : entry[0]));
  return { log, state, deps, socket, dispatch, receive, names };
}

/** Lets the background work (caching, re-listing, focus look-ups) finish. */
const drain = () => vi.runAllTimersAsync();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("a received one-to-one message", () => {
  it("takes its seven steps in order, then caches the attachments and announces them", async () => {
    const { receive, names, log, state, socket } = fakeState();
    receive("MSG_RECV", { fromUserId: 7, body: "hi", msgId: "m1", tsUnix: 1700000000, attachments: [att] });
    const T = 1700000000000;
    expect(names()).toEqual([
      "emitTo chat-7 chat:recv",
      "appendHistory",
      "cacheAttachment",
      "incrementUnread",
      "updateSettings",
      "saveSettingsSoon",
      "playSound",
      "requestAttention",
    ]);
    expect(log[0][3]).toEqual({ fromUserId: 7, body: "hi", ts: T, msgId: "m1", attachments: [att] });
    expect(log[1].slice(1)).toEqual([7, { id: "m1", dir: "in", body: "hi", ts: T, attachments: [att] }]);
    expect(socket.sent).toEqual(['{"type":"MSG_ACK","data":{"msgId":"m1"}}']);
    expect(state.settings.profile.cachedMessages).toEqual({ 7: [{ body: "hi", ts: T }] });
    expect(state.settings.profile.unreadCounts).toEqual({ 7: 1 });

    await drain();
    const cached = [{ ...att, localPath: `/cache/${att.sha256}.png` }];
    expect(names().slice(8)).toEqual(["updateHistoryMessageAttachments", "emitTo chat-7 attachment:cached"]);
    expect(log[8].slice(1)).toEqual([7, "m1", cached, T]);
    expect(log[9][3]).toEqual({ buddyUserId: 7, msgId: "m1", attachments: cached });
  });

  it("without a message id or a time uses the client's: an in: id, no acknowledgement", async () => {
    const { receive, log, state, socket } = fakeState();
    state.settings = { ...DEFAULT_SETTINGS, profile: { ...DEFAULT_SETTINGS.profile, unreadCounts: { 7: 2 } } };
    receive("MSG_RECV", { fromUserId: 7, body: "hi" });
    receive("MSG_RECV", { fromUserId: 7, body: "again", tsUnix: 0 });
    const appended = log.filter((entry) => entry[0] === "appendHistory").map((entry) => (entry[2] as { id: string }).id);
    expect(appended).toEqual([`in:7:${NOW}`, `in:7:${NOW}`]);
    expect(socket.sent).toEqual([]);
    expect(state.settings.profile.unreadCounts).toEqual({ 7: 4 });
    expect(state.unread).toEqual({ 7: 2 });
    expect(state.settings.profile.cachedMessages[7].map((m) => m.ts)).toEqual([NOW, NOW]);
  });

  it("caches an empty body as [attachment] and keeps it empty in the history", () => {
    const { receive, log, state } = fakeState();
    receive("MSG_RECV", { fromUserId: 7, attachments: [att] });
    expect(state.settings.profile.cachedMessages[7]).toEqual([{ body: "[attachment]", ts: NOW }]);
    expect((log[1][2] as { body: string }).body).toBe("");
  });

  it("announces nothing of the attachments when caching one fails", async () => {
    const { receive, names } = fakeState({ cacheAttachment: async () => Promise.reject(new Error("disk full")) });
    receive("MSG_RECV", { fromUserId: 7, body: "hi", attachments: [att, att] });
    await drain();
    expect(names()).not.toContain("updateHistoryMessageAttachments");
    expect(names()).not.toContain("emitTo chat-7 attachment:cached");
  });

  it("goes on past a failing emit, and a throwing step ends only its own frame", async () => {
    let failIncrement = true;
    const { receive, names, state, socket } = fakeState({
      emitTo: () => Promise.reject(new Error("refused")),
      incrementUnread: () => {
        if (failIncrement) throw new Error("boom");
      },
    });
    receive("MSG_RECV", { fromUserId: 7, body: "first", msgId: "m1" });
    expect(names()).toEqual(["appendHistory"]);
    expect(socket.sent).toEqual([]);
    failIncrement = false;
    receive("MSG_RECV", { fromUserId: 7, body: "second", msgId: "m2" });
    expect(names()).toContain("requestAttention");
    expect(socket.sent).toEqual(['{"type":"MSG_ACK","data":{"msgId":"m2"}}']);
    expect(state.settings.profile.cachedMessages[7]).toEqual([{ body: "second", ts: NOW }]);
    await drain();
  });

  it("logs a failing acknowledgement and still plays the sound", () => {
    const { receive, names, socket } = fakeState();
    socket.send = () => {
      throw new Error("gone");
    };
    const logged = vi.spyOn(console, "log").mockImplementation(() => {});
    receive("MSG_RECV", { fromUserId: 7, body: "hi", msgId: "m1" });
    expect(logged).toHaveBeenCalledWith("[Desktop] Failed to send ACK:", expect.any(Error));
    expect(names().slice(-2)).toEqual(["playSound", "requestAttention"]);
  });
});

describe("a burst of received messages", () => {
  /** The dispatcher over the main window's real settings copy and saves, on the shell double. */
  function burstScene() {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const h = createHarness();
    const scene = fakeState({
      updateSettings: (change) => void h.core.updateSettings(change),
      saveSettingsSoon: h.core.saveSettingsSoon,
    });
    const written = () => h.shell.writesOf("settings.json").map((text) => JSON.parse(text) as AppSettings);
    const count = (name: string) => scene.names().filter((n) => n === name).length;
    const burst = (from: number, n: number, tag: string) => {
      for (let i = 0; i < n; i++) scene.receive("MSG_RECV", { fromUserId: from, body: `${tag}${i}`, msgId: `${tag}${i}` });
    };
    return { h, scene, written, count, burst };
  }
  /** Lets `ms` pass and the writes it started land. */
  const pass = async (ms: number, h: ReturnType<typeof createHarness>) => {
    await vi.advanceTimersByTimeAsync(ms);
    await h.shell.settle();
  };

  it("saves, chimes and asks for attention once at its start and once after it, the last record winning", async () => {
    const { h, scene, written, count, burst } = burstScene();
    burst(7, 1000, "m");
    burst(9, 3, "n");
    await h.shell.settle();
    expect([written().length, count("playSound"), count("requestAttention")]).toEqual([1, 1, 1]);
    expect(scene.socket.sent).toHaveLength(1003); // each one still acknowledged

    await pass(SOON_SAVE_INTERVAL_MS, h);
    expect([written().length, count("playSound"), count("requestAttention")]).toEqual([2, 2, 2]);
    const last = written().at(-1)!.profile;
    expect(last.unreadCounts).toEqual({ 7: 1000, 9: 3 });
    expect(last.cachedMessages[9]!.map((m) => m.body)).toEqual(["n0", "n1", "n2"]);
    // The newest that a window shows on opening, in order; the older ones are in the history.
    const kept = last.cachedMessages[7]!.map((m) => m.body);
    expect(kept).toEqual(Array.from({ length: CACHED_MESSAGES_PER_BUDDY }, (_, i) => `m${1000 - CACHED_MESSAGES_PER_BUDDY + i}`));
    expect(h.store.get().settings.profile.cachedMessages[7]).toHaveLength(CACHED_MESSAGES_PER_BUDDY);

    // Quiet again: the next message is written and chimed at once, as a single one always was.
    await pass(5000, h);
    burst(7, 1, "late");
    await h.shell.settle();
    expect([written().length, count("playSound"), count("requestAttention")]).toEqual([3, 3, 3]);
    await h.dispose();
  });

  it("writes a held-back save when the window closes and drops it at a log-out", async () => {
    for (const [end, writes] of [["close", 2], ["log-out", 1]] as const) {
      const { h, written, burst } = burstScene();
      burst(7, 2, "m");
      await h.shell.settle();
      if (end === "close") await h.core.flushPendingSave();
      else h.core.cancelPendingSave();
      await pass(SOON_SAVE_INTERVAL_MS * 2, h);
      expect(written().length, end).toBe(writes);
      if (end === "close") expect(written().at(-1)!.profile.unreadCounts).toEqual({ 7: 2 });
      await h.dispose();
    }
  });

  it("plays a nudge of its own beside the new-message sound, each limited apart", async () => {
    const { h, scene, count, burst } = burstScene();
    burst(7, 5, "m");
    scene.receive("NUDGE_RECV", { fromUserId: 7 });
    scene.receive("NUDGE_RECV", { fromUserId: 7 });
    expect(scene.log.filter((e) => e[0] === "playSound").map((e) => e[1])).toEqual(["new_message", "nudge"]);
    await pass(NOTIFY_INTERVAL_MS, h);
    expect(scene.log.filter((e) => e[0] === "playSound").map((e) => e[1])).toEqual(["new_message", "nudge", "new_message", "nudge"]);
    expect(count("requestAttention")).toBe(2);
    await h.dispose();
  });
});

describe("presence, typing, nudges and buddies", () => {
  it.each<[string, unknown, string[], unknown[]]>([
    ["STATE_SYNC", { unread: { 0: 1, "-3": 1, word: 1, 9: 2 }, groupUnread: { s1: 3 } }, ["replaceUnreadCounts", "replaceGroupUnreadCounts"], [
      ["replaceUnreadCounts", { 9: 2 }],
      ["replaceGroupUnreadCounts", { s1: 3 }],
    ]],
    ["PRESENCE_UPDATE", { userId: 7, state: "away", note: "AFK", avatarVersion: 2, device: "web", transitionToOnline: true }, [
      "setPresenceEntry",
      "emit presence:update",
    ], [
      ["setPresenceEntry", 7, { state: "away", note: "AFK", nowPlaying: "", avatarVersion: 2, device: "web" }],
      ["emit", "presence:update", { userId: 7, state: "away", note: "AFK", nowPlaying: "", avatarVersion: 2, transitionToOnline: true }],
    ]],
    ["PRESENCE_UPDATE", { userId: 0, state: "online" }, [], []],
    ["TYPING_UPDATE", { fromUserId: 7, isTyping: true }, ["emitTo chat-7 typing:update"], [
      ["emitTo", "chat-7", "typing:update", { fromUserId: 7, isTyping: true }],
    ]],
    ["NUDGE_RECV", { fromUserId: 7 }, ["emitTo chat-7 nudge:recv", "requestAttention", "playSound"], [
      ["emitTo", "chat-7", "nudge:recv", { fromUserId: 7 }],
      ["requestAttention"],
      ["playSound", "nudge"],
    ]],
    ["NUDGE_RECV", {}, ["emit nudge:recv", "requestAttention", "playSound"], [["emit", "nudge:recv", {}], ["requestAttention"], ["playSound", "nudge"]]],
    ["BUDDY_ADDED", {}, ["scheduleRefresh"], [["scheduleRefresh"]]],
    ["GROUP_INVITE", { sessionId: "s9", fromUserId: 3 }, ["joinGroupSession"], [["joinGroupSession", "s9"]]],
  ])("%s %j", (type, data, names, calls) => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const fake = fakeState();
    fake.receive(type, data);
    expect(fake.names()).toEqual(names);
    expect(fake.log).toEqual(calls);
  });

  it("handles the next frame after one that is not JSON or of an unknown kind", () => {
    const fake = fakeState();
    fake.dispatch(new MessageEvent("message", { data: "{ nope" }), fake.socket as unknown as WebSocket);
    fake.receive("FROM_THE_FUTURE", {});
    fake.receive("BUDDY_ADDED", {});
    expect(fake.names()).toEqual(["scheduleRefresh"]);
  });
});

describe("group frames", () => {
  it.each<[string, number, boolean | Error | undefined, boolean]>([
    ["someone else's, window closed", 5, undefined, true],
    ["someone else's, window open but not focused", 5, false, true],
    ["someone else's, window focused", 5, true, false],
    ["someone else's, focus query failing", 5, new Error("no"), true],
    ["the user's own echo", 1, undefined, false],
  ])("counts a group message: %s", async (_name, from, focused, counted) => {
    const fake = fakeState();
    if (focused !== undefined) fake.state.focused.set("group-s1", focused);
    fake.receive("GROUP_MSG_RECV", { sessionId: "s1", msgId: "g1", fromUserId: from, fromName: "Eve", body: "hi", tsUnix: 1700000000 });
    expect(fake.names().slice(-2)).toEqual(["playSound", "requestAttention"]);
    await drain();
    expect(fake.state.groupUnread).toEqual(counted ? { s1: 1 } : {});
    expect(fake.log).toContainEqual(["appendGroupHistory", "s1", { id: "g1", fromUserId: from, fromName: "Eve", body: "hi", ts: 1700000000000 }]);
    expect(fake.log).toContainEqual(["emitTo", "group-s1", "group:message", {
      sessionId: "s1",
      msgId: "g1",
      fromUserId: from,
      fromName: "Eve",
      body: "hi",
      ts: 1700000000000,
    }]);
  });

  it("counts every group message while the own id is unknown", async () => {
    const fake = fakeState();
    fake.state.ownId = 0;
    fake.receive("GROUP_MSG_RECV", { sessionId: "s1", msgId: "g1", fromUserId: 1 });
    await drain();
    expect(fake.state.groupUnread).toEqual({ s1: 1 });
  });

  it.each([
    [false, [["recordRecentGroup", [{ userId: 1, name: "Me" }, { userId: 5, name: "Eve" }]]]],
    [true, []],
  ])("a created session (reused %s) is recorded, re-listed and announced per participant", async (reused, recorded) => {
    const fake = fakeState();
    const participants = [
      { userId: "1", name: "Me", status: "active", role: "creator" },
      { userId: 5, name: "Eve", status: "pending", role: "member" },
    ];
    fake.receive("GROUP_SESSION_CREATED", { sessionId: "s2", reused, participants });
    await drain();
    expect(fake.log.filter((entry) => entry[0] === "recordRecentGroup")).toEqual(recorded);
    expect(fake.log.filter((entry) => entry[0] === "emitTo")).toEqual(
      participants.map((p) => ["emitTo", "group-s2", "group:participant-state", { sessionId: "s2", ...p, ts: NOW }]),
    );
    expect(fake.state.sessions).toBe(fake.state.relisted);
  });

  it("a joined session is re-listed and announced, never recorded", async () => {
    const fake = fakeState();
    fake.receive("GROUP_SESSION_JOINED", { sessionId: "s1", participants: [{ userId: 5, name: "Eve" }] });
    await drain();
    expect(fake.names()).toEqual(["emitTo group-s1 group:participant-state", "listGroupSessions", "updateGroupSessions"]);
    expect(fake.state.sessions).toBe(fake.state.relisted);
  });

  it.each([
    ["a new participant by name", 6, "Zed", { 1: "Me", 5: "Eve", 6: "Zed" }],
    ["a known participant without a name", 5, "", { 1: "Me", 5: "Eve" }],
    ["a new participant without a name", 6, "", { 1: "Me", 5: "Eve", 6: "6" }],
  ])("a joined participant: %s", async (_name, userId, name, participants) => {
    const fake = fakeState();
    fake.receive("GROUP_PARTICIPANT_JOINED", { sessionId: "s1", userId, name, tsUnix: 1700000000 });
    expect(fake.log[0]).toEqual(["appendGroupHistory", "s1", {
      id: `sys:joined:${userId}:1700000000000`,
      fromUserId: userId,
      fromName: name,
      body: "",
      ts: 1700000000000,
      system: { kind: "joined", userName: name },
    }]);
    expect(fake.state.sessions[0]).toMatchObject({ participants, participantCount: Object.keys(participants).length });
    expect(fake.names().slice(2)).toEqual(["emitTo group-s1 group:participant-joined"]);
    await drain();
    expect(fake.names().slice(3)).toEqual(["listGroupSessions", "updateGroupSessions"]);
  });

  it.each<[string, number, string | undefined, Record<string, string>, boolean]>([
    ["someone else leaving", 5, undefined, { 1: "Me" }, false],
    ["the user leaving", 1, "left", { 5: "Eve" }, true],
    ["someone going offline", 5, "disconnected", { 1: "Me", 5: "Eve" }, false],
    ["the user going offline", 1, "disconnected", { 1: "Me", 5: "Eve" }, false],
  ])("a left participant: %s", async (_name, userId, reason, participants, closes) => {
    const fake = fakeState();
    fake.receive("GROUP_PARTICIPANT_LEFT", { sessionId: "s1", userId, name: "N", reason, tsUnix: 1700000000 });
    const R = reason ?? "left";
    expect(fake.log[0]).toEqual(["appendGroupHistory", "s1", {
      id: `sys:left:${userId}:1700000000000`,
      fromUserId: userId,
      fromName: "N",
      body: "",
      ts: 1700000000000,
      system: { kind: "left", userName: "N", reason: R },
    }]);
    expect(fake.state.sessions[0]).toMatchObject({ participants, participantCount: Object.keys(participants).length });
    expect(fake.log.some((entry) => entry[0] === "closeGroupWindow")).toBe(closes);
    expect(fake.log).toContainEqual(["emitTo", "group-s1", "group:participant-left", { sessionId: "s1", userId, name: "N", reason: R, ts: 1700000000000 }]);
    await drain();
    expect(fake.names().slice(-2)).toEqual(["listGroupSessions", "updateGroupSessions"]);
  });

  it("re-lists a storm of membership frames with one fetch running and one queued", async () => {
    let fetches = 0;
    const fake = fakeState({
      // Each fetch takes 100 ms.
      listGroupSessions: () => {
        fetches += 1;
        return new Promise((resolve) => setTimeout(() => resolve([]), 100));
      },
    });
    const storm = (from: number) => {
      for (let i = 0; i < 250; i++) {
        const userId = from + i;
        fake.receive("GROUP_PARTICIPANT_JOINED", { sessionId: "s1", userId, name: `U${userId}` });
        fake.receive("GROUP_PARTICIPANT_LEFT", { sessionId: "s1", userId, name: `U${userId}`, reason: "disconnected" });
      }
    };
    storm(100);
    await vi.advanceTimersByTimeAsync(REFRESH_DELAY_MS + 50); // the first fetch is running
    expect(fetches).toBe(1);
    storm(400);
    await drain();
    expect(fetches).toBe(2);
  });

  it("forgets a re-listing not yet started when cancelled", async () => {
    const fake = fakeState();
    fake.receive("GROUP_SESSION_JOINED", { sessionId: "s1", participants: [] });
    fake.dispatch.cancel();
    await drain();
    expect(fake.names()).not.toContain("listGroupSessions");
  });

  it("a renamed session is stored, renamed in the list and announced, without re-listing", () => {
    const fake = fakeState();
    fake.receive("GROUP_SESSION_RENAMED", { sessionId: "s1", name: "Crew", renamedByName: "Eve" });
    expect(fake.log[0]).toEqual(["appendGroupHistory", "s1", {
      id: `sys:renamed:${NOW}`,
      fromUserId: 0,
      fromName: "",
      body: "",
      ts: NOW,
      system: { kind: "renamed", userName: "Eve", newName: "Crew" },
    }]);
    expect(fake.state.sessions[0].name).toBe("Crew");
    expect(fake.names()).toEqual(["appendGroupHistory", "updateGroupSessions", "emitTo group-s1 group:renamed"]);
  });
});
