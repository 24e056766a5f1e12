import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import * as api from "../../shared/api/endpoints";
import { clearToken, setToken } from "../../shared/token";
import { i18n, initI18n } from "../../shared";
import { findServerBinary } from "../../testing/server";
import { createHarness, type Harness } from "../testing/harness";
import { useGroupScene } from "../testing/groupScene";
import { createGroupSessions, type GroupSessionOps } from "./groupSessions";
import { createWindowOps } from "./openWindows";
import { testServer } from "../testing/addresses";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let h: Harness;
let groups: GroupSessionOps;
let refreshAll: ReturnType<typeof vi.fn<() => Promise<unknown[]>>>;

function start(windows: string[] = [], ownerId = 1) {
  h = createHarness({ windows, ownerId });
  refreshAll = vi.fn(async (): Promise<unknown[]> => {
    h.core.clearBanner();
    return [];
  });
  const windowOps = { closeGroupWindow: (id: string) => ops.closeGroupWindow(id) };
  groups = createGroupSessions(h.core, { getOwnerId: () => ownerId, refreshAll, ...windowOps });
  const ops = createWindowOps(h.core, groups);
}

beforeAll(() => void initI18n("en"));

afterEach(async () => {
  vi.useRealTimers();
  await h?.dispose();
  clearToken();
});

describe("joining a group while the socket is down", () => {
  it.each([
    { opensAt: 1000, sentAt: 1050 },
    { opensAt: 2799, sentAt: 2800 },
    { opensAt: 2800, sentAt: null },
  ])("a socket open at +$opensAt ms gets the frame at $sentAt", async ({ opensAt, sentAt }) => {
    vi.useFakeTimers();
    start();
    h.ws.readyState = 0;
    const sentTimes: number[] = [];
    const send = h.ws.send.bind(h.ws);
    const t0 = Date.now();
    h.ws.send = (text: string) => {
      sentTimes.push(Date.now() - t0);
      send(text);
    };
    groups.joinGroupSession("s1");
    await vi.advanceTimersByTimeAsync(opensAt);
    h.ws.readyState = 1;
    await vi.advanceTimersByTimeAsync(5000);
    expect(sentTimes).toEqual(sentAt === null ? [] : [sentAt]);
  });
});

describe("creating a group", () => {
  it.each([
    { what: "while the socket is down", open: false, ids: [5, 9], text: "Not connected to server" },
    { what: "without buddies", open: true, ids: [], text: "Please select at least one buddy to invite" },
  ])("refuses $what", ({ open, ids, text }) => {
    start();
    h.ws.readyState = open ? 1 : 3;
    groups.createGroupSession(ids);
    expect(h.store.get().banner?.text).toBe(text);
    expect(h.ws.sent).toEqual([]);
    expect(h.store.get().recentGroups).toEqual([]);
  });

  it("says it is not connected in the interface language", async () => {
    start();
    h.ws.readyState = 3;
    await i18n.changeLanguage("da");
    groups.createGroupSession([5, 9]);
    await i18n.changeLanguage("en");
    expect(h.store.get().banner?.text).toBe("Ikke forbundet til serveren");
  });

  it("asks the server and records the group, saved 350 ms after the last change", async () => {
    vi.useFakeTimers();
    start();
    h.store.set({ me: { userId: 1, displayName: "Me", imId: "1" }, buddies: [{ userId: 5, imId: "5", displayName: "Eve" }] });
    groups.createGroupSession([9, 5]);
    expect(h.frames()).toEqual([{ type: "CREATE_GROUP_SESSION", data: { inviteUserIds: [9, 5] } }]);
    const recorded = { memberUserIds: [5, 9], memberNames: ["Eve", "9"], lastUsedTs: Date.now(), useCount: 1 };
    expect(h.store.get().recentGroups).toEqual([recorded]);
    await vi.advanceTimersByTimeAsync(200);
    groups.removeRecentGroup([1, 2]);
    await vi.advanceTimersByTimeAsync(349);
    await h.shell.settle();
    expect(h.shell.writesOf("settings.json")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await h.shell.settle();
    expect(JSON.parse(h.shell.writesOf("settings.json")[0]).profile.recentGroups).toEqual([recorded]);
  });
});

describe.skipIf(!findServerBinary())("leaving and loading a group against olva-server", () => {
  const sceneOf = useGroupScene((url) => (testServer.base = url));

  it("keeps the window open and shows why when the server refuses the leave", async () => {
    start([`group-${sceneOf().sessionId}`], sceneOf().cid.userId);
    setToken(sceneOf().cid.token);
    await groups.leaveGroup(sceneOf().sessionId);
    expect(refreshAll).toHaveBeenCalledTimes(1);
    expect(h.store.get().banner?.text).toBe("404 You are not in that group session.");
    expect(h.shell.labels()).toContain(`group-${sceneOf().sessionId}`);
    expect(h.ws.sent).toEqual([]);
  });

  it("loads at most 1000 messages, naming each sender", async () => {
    const { ann, bob, cid, sessionId } = sceneOf();
    start([], ann.userId);
    setToken(ann.token);
    h.store.set({ me: { userId: ann.userId, displayName: "", imId: ann.imId }, groupSessions: await api.listGroupSessions() });
    const fetches = vi.spyOn(globalThis, "fetch");
    const messages = await groups.loadGroupHistory(sessionId, 5000);
    expect(String(fetches.mock.calls.at(-1)?.[0])).toContain("limit=1000");
    expect(messages.map((m) => [m.fromUserId, m.fromName, m.body])).toEqual([
      [bob.userId, "Bob", "from Bob"],
      [cid.userId, `User ${cid.userId}`, "from Cid"],
    ]);
    expect(await h.history.ensureGroupHistoryLoaded(sessionId)).toEqual(messages);

    // Nobody signed in: nothing is asked.
    fetches.mockClear();
    const nobody = createGroupSessions(h.core, { getOwnerId: () => 0, refreshAll, closeGroupWindow: async () => {} });
    expect(await nobody.loadGroupHistory(sessionId, 10)).toEqual([]);
    expect(fetches).not.toHaveBeenCalled();
  });

  // A failure must not count as a caught-up group: the server would hear it read.
  it.each<[string, (scene: ReturnType<typeof sceneOf>) => { userId: number; token: string }, string | null, string[] | null]>([
    ["gives a member the server's newest page, stored", (scene) => scene.ann, null, ["from Bob", "from Cid"]],
    ["gives null when the server refuses one who left", (scene) => scene.cid, null, null],
    ["gives null when the server cannot be reached", (scene) => scene.ann, "http://127.0.0.1:9", null],
  ])("a group's catch-up %s", async (_what, who, base, bodies) => {
    const user = who(sceneOf());
    start([], user.userId);
    setToken(user.token);
    const reachable = testServer.base;
    if (base) testServer.base = base;
    try {
      const caughtUp = await groups.catchUpGroupHistory(sceneOf().sessionId);
      expect(caughtUp && caughtUp.map((m) => m.body)).toEqual(bodies);
    } finally {
      testServer.base = reachable;
    }
    expect((await h.history.ensureGroupHistoryLoaded(sceneOf().sessionId)).map((m) => m.body)).toEqual(bodies ?? []);
  });

  it("leaves: the server first, then the window closes, the socket is told and the lists reload", async () => {
    const { bob, sessionId } = sceneOf();
    start([`group-${sessionId}`], bob.userId);
    setToken(bob.token);
    h.store.set({ banner: { text: "old failure" } });
    await groups.leaveGroup(sessionId);
    expect(h.store.get().banner).toBeNull();
    expect(h.shell.labels()).toEqual(["main"]);
    expect(h.frames()).toEqual([{ type: "LEAVE_GROUP_SESSION", data: { sessionId } }]);
    expect(refreshAll).toHaveBeenCalledTimes(1);
    expect(await api.listGroupSessions()).toEqual([]);
  });
});
