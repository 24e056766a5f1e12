process.env.TZ = "Europe/Copenhagen";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Buddy, MessageHistoryPage, ServerMessage } from "../shared";
import { createHistoryStore, type HistoryStore } from "./historyStore";
import type { HistoryEntry } from "./historyTypes";
import { installDesktopShell, type DesktopShell } from "./testShell";

// The day clocks go forward in Copenhagen; today's midnight is still 00:00 CET.
const NOW = new Date("2026-03-29T12:00:00+02:00").getTime();
const TODAY = "2026-03-29";
const MIDNIGHT = new Date("2026-03-29T00:00:00+01:00").getTime();
const DAY = 24 * 3600_000;

type HistoryCall = { buddyId: number; limit?: number; before?: string };

let shell: DesktopShell;
let owner: number;
let calls: HistoryCall[];
let answer: (call: HistoryCall) => Promise<MessageHistoryPage>;
let store: HistoryStore;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell = installDesktopShell();
  owner = 42;
  calls = [];
  answer = async () => ({ messages: [], hasMore: false });
  store = createHistoryStore({
    getOwnerId: () => owner,
    getMessageHistory: (buddyId, limit, before) => {
      const call = before === undefined ? { buddyId, limit } : { buddyId, limit, before };
      calls.push(call);
      return answer(call);
    },
  });
});
afterEach(() => {
  shell.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const dayFile = (day: string, buddy = 7) => ["history", "u_42", `b_${buddy}`, `${day}.json`];
const stored = (n: number, ts: number, prefix = "e"): HistoryEntry[] =>
  Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, dir: "in", body: "x", ts: ts + i, attachments: [] }));
const serverMessage = (id: string, fromUserId: number, tsUnix: number): ServerMessage => ({
  id,
  fromUserId,
  body: `b${id}`,
  tsUnix,
  attachments: [],
});
const unreachable = async (): Promise<never> => {
  throw new TypeError("fetch failed");
};

describe("getHistoryForChatRequest from the local files", () => {
  it("answers a local-only request from today's file without asking the server", async () => {
    shell.seed(dayFile(TODAY), stored(60, NOW - 1000));
    const reply = await store.getHistoryForChatRequest(7, 40, undefined, true);
    expect(calls).toEqual([]);
    expect(reply).toEqual({ messages: stored(60, NOW - 1000).slice(20), isFallback: true, hasMoreOlder: true, dayKey: TODAY });
  });

  it("falls back to the latest earlier day: at most 20, with today's midnight as cut-off", async () => {
    const threeDaysAgo = "2026-03-26";
    shell.seed(dayFile(threeDaysAgo), stored(30, NOW - 3 * DAY));
    shell.seed(["history", "u_42", "b_7", "latest.json"], { day: ` ${threeDaysAgo} ` });
    const reply = await store.getHistoryForChatRequest(7, 40, undefined, true);
    expect(reply).toEqual({
      messages: stored(30, NOW - 3 * DAY).slice(10),
      isFallback: true,
      hasMoreOlder: true,
      dayKey: threeDaysAgo,
      cutoffTs: MIDNIGHT,
    });
    const few = await store.getHistoryForChatRequest(7, 5, undefined, true);
    expect([few.messages.length, few.hasMoreOlder]).toEqual([5, true]);
  });

  it.each([
    ["no history at all", () => {}],
    ["a pointer that is not a day key", () => shell.seed(["history", "u_42", "b_7", "latest.json"], { day: "yesterday" })],
    ["a pointer to an empty day", () => shell.seed(["history", "u_42", "b_7", "latest.json"], { day: "2026-03-20" })],
  ])("is empty with isFallback for %s", async (_what, arrange) => {
    arrange();
    await expect(store.getHistoryForChatRequest(7, 40, undefined, true)).resolves.toEqual({
      messages: [],
      isFallback: true,
      hasMoreOlder: false,
    });
  });

  it("gives nothing, and asks nobody, when no user is signed in", async () => {
    owner = 0;
    await expect(store.getHistoryForChatRequest(7, 5)).resolves.toEqual({ messages: [], isFallback: false, hasMoreOlder: false });
    expect(calls).toEqual([]);
  });

  it("fails only when the path of a local read cannot be computed", async () => {
    shell.intercept("plugin:fs|mkdir", () => {
      throw new Error("Permission denied (os error 13)");
    });
    await expect(store.getHistoryForChatRequest(7, 40, undefined, true)).rejects.toThrow("Permission denied");
  });
});

describe("getHistoryForChatRequest from the server", () => {
  it("replies with the server's page in its order and files each message under its own day", async () => {
    const yesterdayUnix = (NOW - DAY) / 1000;
    answer = async () => ({
      messages: [serverMessage("s3", 7, NOW / 1000), serverMessage("s1", 42, yesterdayUnix), serverMessage("s2", 7, NOW / 1000 - 60)],
      hasMore: 1 as unknown as boolean,
    });
    const reply = await store.getHistoryForChatRequest(7, 5);
    expect(calls).toEqual([{ buddyId: 7, limit: 5 }]);
    expect(reply).toEqual({
      messages: [
        { id: "s3", dir: "in", body: "bs3", ts: NOW, attachments: [] },
        { id: "s1", dir: "out", body: "bs1", ts: NOW - DAY, attachments: [] },
        { id: "s2", dir: "in", body: "bs2", ts: NOW - 60_000, attachments: [] },
      ],
      isFallback: false,
      hasMoreOlder: true,
      dayKey: TODAY,
    });
    expect(console.log).toHaveBeenCalledWith("[historyStore] Loaded 3 messages from server for buddy 7");
    // Each day in time order, whatever the page's order.
    expect((await store.ensureHistoryLoaded(7, TODAY)).map((e) => e.id)).toEqual(["s2", "s3"]);
    expect((await store.ensureHistoryLoaded(7, "2026-03-28")).map((e) => e.id)).toEqual(["s1"]);
    // Asked again, nothing is stored twice.
    await store.getHistoryForChatRequest(7, 5);
    expect(await store.ensureHistoryLoaded(7, TODAY)).toHaveLength(2);
  });

  it.each<[string, () => Promise<MessageHistoryPage>]>([
    ["cannot be reached", unreachable],
    ["has no messages", async () => ({ messages: [], hasMore: false })],
    ["answers without a list", async () => ({}) as MessageHistoryPage],
  ])("answers from the local files when the server %s", async (_what, reply) => {
    answer = reply;
    shell.seed(dayFile(TODAY), stored(3, NOW - 1000));
    await expect(store.getHistoryForChatRequest(7, 40)).resolves.toEqual({
      messages: stored(3, NOW - 1000),
      isFallback: true,
      hasMoreOlder: false,
      dayKey: TODAY,
    });
  });

  it("never pages back from the local files: an unreachable server gives an empty older page", async () => {
    answer = unreachable;
    shell.seed(dayFile(TODAY), stored(3, NOW - 1000));
    await expect(store.getHistoryForChatRequest(7, 120, "m9")).resolves.toEqual({
      messages: [],
      isFallback: false,
      hasMoreOlder: false,
    });
    expect(calls).toEqual([{ buddyId: 7, limit: 120, before: "m9" }]);
    expect(console.warn).toHaveBeenCalledWith(
      "[historyStore] Failed to load history from server, falling back to local files:",
      expect.any(TypeError),
    );
  });

  it.each([
    [undefined, 250],
    [0, 250],
    [1000, 250],
    [-3, 1],
    [40, 40],
  ])("asks the server for limit %s as %s", async (limit, sent) => {
    await store.getHistoryForChatRequest(7, limit, "");
    expect(calls).toEqual([{ buddyId: 7, limit: sent }]);
  });
});

describe("prefetchLatestHistoryForBuddies", () => {
  const buddies = (n: number): Buddy[] => Array.from({ length: n }, (_, i) => ({ userId: i + 1, imId: "", displayName: "" }));

  it("asks in groups of four, one group after the other, and stores what comes back", async () => {
    let inFlight = 0;
    const batches: number[][] = [];
    let current: number[] = [];
    answer = async ({ buddyId }) => {
      if (inFlight++ === 0) batches.push((current = []));
      current.push(buddyId);
      await Promise.resolve();
      inFlight--;
      return { messages: [serverMessage(`p${buddyId}`, buddyId, NOW / 1000)], hasMore: false };
    };
    await store.prefetchLatestHistoryForBuddies(buddies(9), { force: true, limit: 5 });
    expect(batches).toEqual([[1, 2, 3, 4], [5, 6, 7, 8], [9]]);
    expect(calls.every((c) => c.limit === 5 && c.before === undefined)).toBe(true);
    expect((await store.ensureHistoryLoaded(9, TODAY)).map((e) => e.id)).toEqual(["p9"]);
  });

  it("starts at most once per 30 s unless forced, and never while one is running", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    answer = async () => (await held, { messages: [], hasMore: false });
    const first = store.prefetchLatestHistoryForBuddies(buddies(1), { force: true });
    await store.prefetchLatestHistoryForBuddies(buddies(1), { force: true });
    expect(calls).toHaveLength(1);
    release();
    await first;

    await vi.advanceTimersByTimeAsync(10_000);
    await store.prefetchLatestHistoryForBuddies(buddies(1));
    expect(calls).toHaveLength(1);
    await store.prefetchLatestHistoryForBuddies(buddies(1), { force: true });
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(30_000);
    await store.prefetchLatestHistoryForBuddies(buddies(1));
    expect(calls).toHaveLength(3);
    await store.prefetchLatestHistoryForBuddies([], { force: true });
    expect(calls).toHaveLength(3);
  });

  it("logs a buddy's failure and goes on with the others; clamps the count to 1..20", async () => {
    answer = async ({ buddyId }) => {
      if (buddyId === 2) throw new Error("500 boom");
      return { messages: [serverMessage(`p${buddyId}`, buddyId, NOW / 1000)], hasMore: false };
    };
    await expect(store.prefetchLatestHistoryForBuddies(buddies(3), { force: true, limit: 50 })).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith("[historyStore] Failed to prefetch latest history for buddy 2:", expect.any(Error));
    expect((await store.ensureHistoryLoaded(3, TODAY)).map((e) => e.id)).toEqual(["p3"]);
    await store.prefetchLatestHistoryForBuddies(buddies(1), { force: true, limit: 0 });
    expect(calls.map((c) => c.limit)).toEqual([20, 20, 20, 5]);
  });
});
