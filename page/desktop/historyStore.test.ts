process.env.TZ = "Europe/Copenhagen";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { createHistoryStore, type HistoryStore } from "./historyStore";
import { DEFAULT_SETTINGS, type AppSettings } from "./settings";
import type { GroupChatMessage, HistoryEntry } from "./historyTypes";
import { installDesktopShell, type DesktopShell } from "./testShell";
import { serverTimeMs } from "../shared";

// The day clocks go forward in Copenhagen: 02:00 becomes 03:00.
const NOW = new Date("2026-03-29T12:00:00+02:00").getTime();
const TODAY = "2026-03-29";
const YESTERDAY = "2026-03-28";
const HOUR = 3600_000;

let shell: DesktopShell;
let owner: number;
let store: HistoryStore;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  shell = installDesktopShell();
  owner = 42;
  store = createHistoryStore({ getOwnerId: () => owner, getLegacyOwnerId: () => 42 });
});
afterEach(() => {
  shell.dispose();
  vi.useRealTimers();
});

const buddyDir = (buddy = 7) => ["history", "u_42", `b_${buddy}`];
const dayFile = (day: string, buddy = 7) => [...buddyDir(buddy), `${day}.json`];
const pointer = (buddy = 7) => [...buddyDir(buddy), "latest.json"];
const groupFile = (session: string) => ["group-history", "u_42", `s_${session}.json`];

function entry(id: string | undefined, ts: number | undefined, body = `body ${id}`): HistoryEntry {
  return { ...(id === undefined ? {} : { id }), dir: "in", body, ...(ts === undefined ? {} : { ts }), attachments: [] } as HistoryEntry;
}
const groupMessage = (id: string): GroupChatMessage => ({ id, fromUserId: 3, fromName: "Bo", body: id, ts: NOW });
const ids = (list: unknown) => (list as { id?: string }[]).map((e) => e.id);

/** Lets the delayed writes fire and waits for them to land. */
async function flushWrites() {
  await shell.settle();
  await vi.advanceTimersByTimeAsync(250);
  await shell.settle();
}

describe("one-to-one history", () => {
  it("ten appends within 250 ms of each other cost one write of the day file, holding all ten", async () => {
    for (let i = 0; i < 10; i++) {
      void store.appendHistory(7, entry(`m${i}`, NOW + i));
      await vi.advanceTimersByTimeAsync(20);
    }
    await flushWrites();
    expect(shell.writesOf(...dayFile(TODAY))).toHaveLength(1);
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(["m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"]);
    expect(shell.readJson(...pointer())).toEqual({ day: TODAY });
    expect(readFileSync(shell.file(...dayFile(TODAY)), "utf8")).toMatch(/^\[\n  \{\n    "id": "m0",/);
  });

  it("a steady stream of appends does not hold the day file back: each entry is on disk within the delay", async () => {
    // One message every 100 ms for 2 s: a delay restarted by every append would write nothing until the end.
    for (let i = 0; i < 20; i++) {
      await store.appendHistory(7, entry(`s${i}`, NOW + i));
      await vi.advanceTimersByTimeAsync(100);
      await shell.settle();
      const written = shell.writesOf(...dayFile(TODAY)).length ? ids(shell.readJson(...dayFile(TODAY))) : [];
      // Every entry appended 300 ms ago or earlier is in the file.
      const due = Array.from({ length: Math.max(0, i - 1) }, (_, k) => `s${k}`);
      expect(written).toEqual(expect.arrayContaining(due));
    }
    await flushWrites();
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(Array.from({ length: 20 }, (_, k) => `s${k}`));
  });

  it("files each entry under its local day; the day pointer only moves forward", async () => {
    const justAfterMidnight = new Date("2026-03-29T00:30:00+01:00").getTime();
    const lateYesterday = new Date("2026-03-28T23:30:00+01:00").getTime();
    await store.appendHistory(7, entry("today", NOW));
    await store.appendHistory(7, entry("after-midnight", justAfterMidnight));
    await store.appendHistory(7, entry("yesterday", lateYesterday));
    await flushWrites();
    // In time order, whatever the order of the appends.
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(["after-midnight", "today"]);
    expect(ids(shell.readJson(...dayFile(YESTERDAY)))).toEqual(["yesterday"]);
    expect(shell.readJson(...pointer())).toEqual({ day: TODAY });

    await store.appendHistory(7, entry("tomorrow", NOW + 24 * HOUR));
    expect(shell.readJson(...pointer())).toEqual({ day: "2026-03-30" });
    await expect(store.readLatestDay(7)).resolves.toBe("2026-03-30");
  });

  const SEC = NOW / 1000;
  it.each<[string, unknown, number]>([
    ["seconds of now", SEC, NOW],
    ["seconds of last year", SEC - 365 * 24 * 3600, NOW - 365 * 24 * HOUR],
    ["seconds of tomorrow (a clock a little ahead)", SEC + 23 * 3600, NOW + 23 * HOUR],
    ["milliseconds instead of seconds (the year 58928)", NOW, NOW],
    ["more than a day ahead", SEC + 25 * 3600, NOW],
    ["before 2000", Date.UTC(1999, 11, 31) / 1000, NOW],
    ["negative (a date in 1653)", -1e10, NOW],
    ["outside the range of dates", 1e300, NOW],
    ["not a number", Number.NaN, NOW],
    ["a text", "soon", NOW],
    ["none", 0, NOW],
  ])("a received time given as %s is kept when it can be now, else is the time of receipt; no other day is written", async (_what, tsUnix, expected) => {
    const ts = serverTimeMs(tsUnix, NOW);
    expect(ts).toBe(expected);
    await store.appendHistory(7, entry("received", ts));
    // An entry that reaches the store with such a time as it is (a migrated one) is filed under today.
    await store.appendHistory(7, entry("raw", Number(tsUnix) * 1000));
    await flushWrites();
    const day = store.dateKeyFromTs(expected);
    expect(readdirSync(shell.file(...buddyDir())).sort()).toEqual([`${day}.json`, "latest.json"]);
    const stored = shell.readJson(...dayFile(day)) as HistoryEntry[];
    expect(ids(stored)).toEqual(["received", "raw"]);
    expect(stored[0]!.ts).toBe(expected);
    expect(shell.readJson(...pointer())).toEqual({ day });
  });

  it.each<[string, string, string | null]>([
    ["tomorrow", "2026-03-30", "2026-03-30"],
    ["the day after tomorrow (filed 26 hours east, a clock a day ahead)", "2026-03-31", "2026-03-31"],
    ["three days ahead", "2026-04-01", null],
    ["the year 58928", "58928-01-01", null],
    ["a day key of the year 9999", "9999-12-31", null],
  ])("a stored day pointer to %s is %s", async (_what, stored, read) => {
    shell.seed(pointer(), { day: stored });
    await expect(store.readLatestDay(7)).resolves.toBe(read);
    await store.appendHistory(7, entry("m", NOW));
    expect(shell.readJson(...pointer())).toEqual({ day: read ?? TODAY });
  });

  it("keeps a pointer to a later day after a time-zone change: a later start's append does not move it back", async () => {
    const east = NOW + HOUR;
    try {
      process.env.TZ = "Pacific/Kiritimati";
      await store.appendHistory(7, entry("east", east));
      const filedEast = store.dateKeyFromTs(east);
      expect(shell.readJson(...pointer())).toEqual({ day: filedEast });
      // UTC-12: the same moment is two days earlier here.
      process.env.TZ = "Etc/GMT+12";
      const later = createHistoryStore({ getOwnerId: () => owner });
      await expect(later.readLatestDay(7)).resolves.toBe(filedEast);
      await later.appendHistory(7, entry("west", east + 1));
      await flushWrites();
      expect(later.dateKeyFromTs(east + 1) < filedEast).toBe(true);
      expect(shell.readJson(...pointer())).toEqual({ day: filedEast });
      expect(shell.writesOf(...pointer())).toHaveLength(1);
    } finally {
      process.env.TZ = "Europe/Copenhagen";
    }
  });

  it("stores an id once (also across the days another time zone files it under), an id-less entry every time, and an entry without ts under today as it is", async () => {
    await store.appendHistory(7, entry("same", NOW));
    await store.appendHistory(7, entry("same", NOW + 1, "changed"));
    await store.appendHistory(7, entry(" same ", NOW + 2));
    await store.appendHistory(7, entry("same", NOW - 24 * HOUR));
    await store.appendHistory(7, entry(undefined, NOW));
    await store.appendHistory(7, entry(undefined, NOW));
    await store.appendHistory(7, entry("no-ts", undefined));
    await flushWrites();
    const today = shell.readJson(...dayFile(TODAY)) as HistoryEntry[];
    expect(ids(today)).toEqual(["same", undefined, undefined, "no-ts"]);
    expect(today[0]!.body).toBe("body same");
    expect(today[3]).not.toHaveProperty("ts");
    // A day earlier here is today in a zone a day ahead: the same message, not stored again.
    expect(shell.writesOf(...dayFile(YESTERDAY))).toEqual([]);
  });

  it("keeps the newest 250 of a day: the 251st entry drops the first", async () => {
    shell.seed(dayFile(TODAY), Array.from({ length: 250 }, (_, i) => entry(`old${i}`, NOW - 1000 + i)));
    shell.seed(pointer(), { day: TODAY });
    await store.appendHistory(7, entry("new", NOW));
    await flushWrites();
    const list = ids(shell.readJson(...dayFile(TODAY)));
    expect(list).toHaveLength(250);
    expect([list[0], list[249]]).toEqual(["old1", "new"]);
  });

  const full = Array.from({ length: 250 }, (_, i) => entry(`f${i}`, NOW - 1000 + i));
  // The server's times are whole seconds: the message that follows an entry there places it among equal times.
  it.each<[string, HistoryEntry[], HistoryEntry, string | undefined, (string | undefined)[]]>([
    ["older than all of a full day: the day stays as it is, unwritten", full, entry("older", NOW - 5000), undefined, ids(full)],
    ["beside a following message of an earlier time: by its own time", [entry("a", NOW - 2000), entry("b", NOW - 1000)], entry("c", NOW), "a", ["a", "b", "c"]],
    ["beside a following message of the same time: right before it", [entry("a", NOW), entry("b", NOW)], entry("x", NOW), "b", ["a", "x", "b"]],
    ["beside a following message the day does not hold: before all of its time", [entry("a", NOW - 1000), entry("b", NOW), entry("c", NOW)], entry("x", NOW), "zz", ["a", "x", "b", "c"]],
    ["without a following message: after all of its time", [entry("a", NOW), entry("b", NOW)], entry("x", NOW), undefined, ["a", "b", "x"]],
  ])("places an entry %s", async (_what, seeded, appended, nextId, expected) => {
    shell.seed(dayFile(TODAY), seeded);
    shell.seed(pointer(), { day: TODAY });
    await store.appendHistory(7, appended, nextId);
    await flushWrites();
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(expected);
    expect(shell.writesOf(...dayFile(TODAY))).toHaveLength(expected.includes(appended.id) ? 1 : 0);
  });

  it("queues a file's write behind the one still running and writes the list as it is then", async () => {
    const path = shell.file(...dayFile(TODAY));
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let reached!: () => void;
    const atGate = new Promise<void>((r) => (reached = r));
    let running = 0;
    const overlaps: number[] = [];
    shell.intercept("plugin:fs|write_text_file", async (args, { next }) => {
      if (args.path !== path) return next();
      overlaps.push(++running);
      if (overlaps.length === 1) {
        reached();
        await held;
      }
      try {
        return await next();
      } finally {
        running--;
      }
    });
    await store.appendHistory(7, entry("a", NOW));
    await vi.advanceTimersByTimeAsync(250);
    await atGate;
    await store.appendHistory(7, entry("b", NOW));
    await vi.advanceTimersByTimeAsync(250);
    await store.appendHistory(7, entry("c", NOW));
    await vi.advanceTimersByTimeAsync(250);
    release();
    await shell.settle();
    expect(overlaps).toEqual([1, 1, 1]);
    expect(shell.writesOf(...dayFile(TODAY)).map((t) => ids(JSON.parse(t)))).toEqual([
      ["a"],
      ["a", "b", "c"],
      ["a", "b", "c"],
    ]);
  });

  it("puts cached attachments into a stored message, also right behind its append, and nowhere else", async () => {
    const cached = [{ id: "f1", sha256: "d".repeat(64), mime: "image/png", filename: "a.png", localPath: "/x/d.png" }];
    void store.appendHistory(7, entry("m1", NOW));
    await store.updateHistoryMessageAttachments(7, "m1", cached, NOW);
    await store.updateHistoryMessageAttachments(7, "missing", [], NOW);
    await flushWrites();
    const [stored] = shell.readJson(...dayFile(TODAY)) as HistoryEntry[];
    expect(stored).toEqual({ ...entry("m1", NOW), attachments: cached });
    expect(Object.keys(stored!)).toEqual(["id", "dir", "body", "ts", "attachments"]);

    // Without a time the latest day is searched; an unknown id changes nothing and writes nothing.
    await store.updateHistoryMessageAttachments(7, "m1", [], undefined);
    await store.updateHistoryMessageAttachments(8, "m1", [], undefined);
    await flushWrites();
    expect((shell.readJson(...dayFile(TODAY)) as HistoryEntry[])[0]!.attachments).toEqual([]);
    expect(shell.writesOf(...dayFile(TODAY))).toHaveLength(2);
    expect(existsSync(shell.file(...dayFile(TODAY, 8)))).toBe(false);
  });

});

describe("a history file that is there but cannot be read", () => {
  const forty = JSON.stringify(Array.from({ length: 40 }, (_, i) => entry(`old${i}`, NOW - HOUR + i)), null, 2);
  /** The copies kept beside `file`, by name. */
  const keptBeside = (file: string[]) => {
    const folder = shell.file(...file.slice(0, -1));
    const name = file.at(-1)!.replace(/\.json$/, "");
    return readdirSync(folder).filter((f) => new RegExp(`^${name}\\.damaged-\\d+\\.json$`).test(f)).map((f) => join(folder, f));
  };
  const appendDay = () => store.appendHistory(7, entry("new", NOW));
  const appendGroup = () => store.appendGroupHistory("g1", groupMessage("new"));

  it.each<[string, string[], string | Buffer, () => Promise<void>]>([
    ["a truncated day file of 40 entries", dayFile(TODAY), forty.slice(0, forty.length / 2), appendDay],
    ["a day file holding an object", dayFile(TODAY), JSON.stringify({ not: "a list" }), appendDay],
    ["a day file holding a number", dayFile(TODAY), "42", appendDay],
    ["an empty day file", dayFile(TODAY), "", appendDay],
    ["a day file that is not UTF-8", dayFile(TODAY), Buffer.from([0x5b, 0xff, 0xfe, 0x5d]), appendDay],
    ["a truncated group file", groupFile("g1"), '[{"id": "g0", "body": "kept"', appendGroup],
    ["a group file holding an object", groupFile("g1"), JSON.stringify({ messages: [] }), appendGroup],
  ])("%s reads as empty and is kept beside, byte for byte, before the next write replaces it", async (_what, file, content, append) => {
    shell.seed(file, content);
    await append();
    await flushWrites();
    expect(ids(shell.readJson(...file))).toEqual(["new"]);
    const [copy, ...more] = keptBeside(file);
    expect(more).toEqual([]);
    expect(readFileSync(copy!)).toEqual(Buffer.from(content));
    // Kept once: later writes replace the file as usual.
    await store.appendHistory(7, entry("later", NOW + 1));
    await store.appendGroupHistory("g1", groupMessage("later"));
    await flushWrites();
    expect(keptBeside(file)).toEqual([copy]);
  });

  it("a later, different damage is kept beside the first copy, which stays as it was", async () => {
    const damages = [forty.slice(0, 100), "42", forty.slice(0, 100)];
    // Each start (a new store) finds the day file damaged anew; the third damage is the first one again.
    for (const damage of damages) {
      shell.seed(dayFile(TODAY), damage);
      store = createHistoryStore({ getOwnerId: () => owner, getLegacyOwnerId: () => 42 });
      await appendDay();
      await flushWrites();
    }
    expect(keptBeside(dayFile(TODAY)).map((copy) => readFileSync(copy, "utf8"))).toEqual(damages.slice(0, 2));
  });

  it("a readable file, or none, is never copied", async () => {
    shell.seed(dayFile(TODAY), [entry("old", NOW - HOUR)]);
    await appendDay();
    await appendGroup();
    await flushWrites();
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(["old", "new"]);
    expect(readdirSync(shell.file(...buddyDir())).sort()).toEqual([`${TODAY}.json`, "latest.json"]);
    expect(readdirSync(shell.file("group-history", "u_42"))).toEqual(["s_g1.json"]);
  });
});

describe("nobody signed in, or a name that cannot be a file", () => {
  it.each<[string, () => Promise<unknown>]>([
    ["an append with owner 0", () => ((owner = 0), store.appendHistory(7, entry("m", NOW)))],
    ["a group append with owner 0", () => ((owner = 0), store.appendGroupHistory("g1", groupMessage("m")))],
    ["an append for a buddy id that is not a number", () => store.appendHistory("../x" as never, entry("m", NOW))],
    ["a group append for a session id with /", () => store.appendGroupHistory("a/b", groupMessage("m"))],
    ["a group append for a session id with \\", () => store.appendGroupHistory("a\\b", groupMessage("m"))],
    ["a group append for an empty session id", () => store.appendGroupHistory("", groupMessage("m"))],
  ])("%s stores nothing and creates no folder", async (_what, act) => {
    await act();
    await flushWrites();
    expect(existsSync(shell.file("history"))).toBe(false);
    expect(existsSync(shell.file("group-history"))).toBe(false);
  });

  it("reads give nothing", async () => {
    await expect(store.ensureGroupHistoryLoaded("a/b")).resolves.toEqual([]);
    owner = 0;
    await expect(store.ensureGroupHistoryLoaded("g1")).resolves.toEqual([]);
    await expect(store.ensureHistoryLoaded(7, TODAY)).resolves.toEqual([]);
    await expect(store.readLatestDay(7)).resolves.toBeNull();
    expect(existsSync(shell.appData)).toBe(false);
  });
});

describe("group history", () => {
  it("stores a message id once and keeps the newest 1000: the 1001st drops the first", async () => {
    shell.seed(groupFile("g1"), Array.from({ length: 1000 }, (_, i) => groupMessage(`old${i}`)));
    await store.appendGroupHistory("g1", groupMessage("old999"));
    await store.appendGroupHistory("g1", groupMessage("new"));
    await flushWrites();
    const list = ids(shell.readJson(...groupFile("g1")));
    expect([list.length, list[0], list[999]]).toEqual([1000, "old1", "new"]);
  });

  it("overlapping appends to a full list share one read and lose nothing", async () => {
    shell.seed(groupFile("g1"), Array.from({ length: 1000 }, (_, i) => groupMessage(`old${i}`)));
    await Promise.all([
      store.appendGroupHistory("g1", groupMessage("a")),
      store.appendGroupHistory("g1", groupMessage("b")),
      store.ensureGroupHistoryLoaded("g1"),
    ]);
    const cached = await store.ensureGroupHistoryLoaded("g1");
    expect(ids(cached).slice(-3)).toEqual(["old999", "a", "b"]);
    expect(ids(cached)[0]).toBe("old2");
    expect(shell.calls.filter((c) => c.cmd === "plugin:fs|read_text_file")).toHaveLength(1);
    await flushWrites();
    expect(ids(shell.readJson(...groupFile("g1"))).slice(-2)).toEqual(["a", "b"]);
  });
});

describe("migrations from earlier versions", () => {
  const legacy = JSON.parse(readFileSync(join(import.meta.dirname, "fixtures", "legacy-buddy-7.json"), "utf8"));

  it("turns a legacy per-buddy file into day files sorted by time, once, and leaves it on disk", async () => {
    shell.seed(["history", "7.json"], legacy);
    await store.appendHistory(7, entry("live", NOW));
    await store.appendHistory(7, entry("live2", NOW));
    await flushWrites();
    expect(ids(shell.readJson(...dayFile("2026-03-27")))).toEqual(["m1"]);
    expect(shell.readJson(...dayFile(YESTERDAY))).toEqual([legacy[4], legacy[2]]);
    // "m5" is dated later today than the live ones: the day stays in time order.
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(["m4", "live", "live2", "m5"]);
    expect(shell.readJson(...pointer())).toEqual({ day: TODAY });
    expect(shell.readJson("history", "7.json")).toEqual(legacy);
    const legacyReads = shell.calls.filter((c) => c.args.path === shell.file("history", "7.json"));
    expect(legacyReads.map((c) => c.cmd)).toEqual(["plugin:fs|exists", "plugin:fs|read_text_file"]);
  });

  it.each([
    ["another account", 41],
    ["nobody yet", 0],
  ])("leaves a legacy per-buddy file that belongs to %s unread", async (_whose, legacyOwner) => {
    shell.seed(["history", "7.json"], legacy);
    const other = createHistoryStore({ getOwnerId: () => owner, getLegacyOwnerId: () => legacyOwner });
    await other.migrateLegacyPerBuddyFileIfNeeded(7);
    await other.appendHistory(7, entry("live", NOW));
    await flushWrites();
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(["live"]);
    expect(shell.calls.filter((c) => c.args.path === shell.file("history", "7.json"))).toEqual([]);
  });

  it("merges a legacy day into one that already has entries, without doubling an id", async () => {
    shell.seed(["history", "7.json"], legacy);
    shell.seed(dayFile(YESTERDAY), [{ id: "m2", dir: "in", body: "kept", ts: 1774688400000 }, entry("z", 1774600000000)]);
    await store.migrateLegacyPerBuddyFileIfNeeded(7);
    const day = (await store.ensureHistoryLoaded(7, YESTERDAY)) as HistoryEntry[];
    expect(day.map((e) => e.body)).toEqual(["body z", "kept", "no id, second day"]);
  });

  function withHistory(chatHistory: unknown): AppSettings {
    return { ...DEFAULT_SETTINGS, profile: { ...DEFAULT_SETTINGS.profile, lastLoginEmail: "a@b.c", chatHistory } } as AppSettings;
  }

  it("gives back the same record when there is nothing to migrate", async () => {
    for (const settings of [DEFAULT_SETTINGS, withHistory({}), withHistory([1]), withHistory("x")]) {
      await expect(store.migrateHistoryFromSettings(settings)).resolves.toBe(settings);
    }
    owner = 0;
    const unsigned = withHistory({ "7": legacy });
    await expect(store.migrateHistoryFromSettings(unsigned)).resolves.toBe(unsigned);
    expect(shell.calls.filter((c) => c.cmd.startsWith("plugin:fs|write"))).toEqual([]);
  });

  it("moves a settings history into day files and returns a copy without it", async () => {
    shell.seed(["history", "7.json"], [entry("from-legacy-file", NOW)]);
    const settings = withHistory({ "7": legacy, "8": [entry("b8", NOW)], "0": [entry("zero", NOW)], x: [entry("x", NOW)], "9": [] });
    const result = await store.migrateHistoryFromSettings(settings);
    expect(result).not.toBe(settings);
    expect(result.profile).not.toHaveProperty("chatHistory");
    expect(result.profile.lastLoginEmail).toBe("a@b.c");
    expect(ids(shell.readJson(...dayFile(TODAY)))).toEqual(["m4", "m5"]);
    expect(ids(shell.readJson(...dayFile(TODAY, 8)))).toEqual(["b8"]);
    expect(shell.readJson(...pointer(8))).toEqual({ day: TODAY });
    expect(existsSync(shell.file(...buddyDir(0)))).toBe(false);
    expect(existsSync(shell.file(...buddyDir(9)))).toBe(false);

    // Buddy 7 now has a day pointer, so its legacy per-buddy file is never read.
    await store.appendHistory(7, entry("live", NOW));
    expect(shell.calls.some((c) => c.cmd === "plugin:fs|read_text_file" && c.args.path === shell.file("history", "7.json"))).toBe(false);
  });

  it("returns the record unchanged when a write fails, and a second run does not double entries without id", async () => {
    const settings = withHistory({ "7": legacy });
    const stop = shell.intercept("plugin:fs|write_text_file", () => {
      throw new Error("No space left on device (os error 28)");
    });
    await expect(store.migrateHistoryFromSettings(settings)).resolves.toBe(settings);
    stop();
    const fresh = createHistoryStore({ getOwnerId: () => owner });
    await fresh.migrateHistoryFromSettings(settings);
    await createHistoryStore({ getOwnerId: () => owner }).migrateHistoryFromSettings(settings);
    expect(shell.readJson(...dayFile(YESTERDAY))).toEqual([legacy[4], legacy[2]]);
  });
});
