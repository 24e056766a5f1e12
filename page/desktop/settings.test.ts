import { afterEach, describe, expect, it, vi } from "vitest";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { DEFAULT_SETTINGS, loadSettings, saveSettings, type AppSettings } from "./settings";
import { installDesktopShell, type DesktopShell } from "./testShell";

let shell: DesktopShell;
afterEach(() => {
  vi.useRealTimers();
  shell?.dispose();
});

const fileText = () => readFileSync(shell.file("settings.json"), "utf8");
const firstRun = readFileSync(join(import.meta.dirname, "fixtures", "first-run-settings.json"), "utf8");

describe("loadSettings", () => {
  it("creates the folder and, on the first run, the file exactly as the defaults give it", async () => {
    shell = installDesktopShell();
    await expect(loadSettings()).resolves.toEqual(DEFAULT_SETTINGS);
    expect(fileText()).toBe(firstRun);
    // A later load reads the file and does not write it again.
    await loadSettings();
    expect(shell.writesOf("settings.json")).toHaveLength(1);
  });

  const presence = DEFAULT_SETTINGS.presence;
  const group = { memberUserIds: [2, 3], memberNames: ["Bo", "Cy"], lastUsedTs: 1, useCount: 1 };
  it.each<[string, unknown, (s: AppSettings) => unknown, unknown]>([
    ["only a presence section of its own", { presence: { awayMessage: "Lunch" } }, (s) => s, {
      ...DEFAULT_SETTINGS,
      presence: { ...presence, awayMessage: "Lunch" },
    }],
    ["a key unknown to the defaults, kept after the default keys", { presence: { zeta: 1, awayMessage: "x" } }, (s) =>
      Object.keys(s.presence), [...Object.keys(presence), "zeta"]],
    ["an unknown top-level key, dropped", { extra: 1, ui: { messageStyle: "modern" } }, (s) => s, {
      ...DEFAULT_SETTINGS,
      ui: { messageStyle: "modern" },
    }],
    ["a section that is a number", { ui: 5, profile: null, presence: "x" }, (s) => s, DEFAULT_SETTINGS],
    ["a list replacing its default whole", { profile: { recentGroups: [group] } }, (s) => s.profile.recentGroups, [group]],
    ["a legacy history, passed through", { profile: { chatHistory: { "7": [] } } }, (s) => s.profile.chatHistory, {
      "7": [],
    }],
  ])("merges %s over the defaults", async (_what, file, pick, expected) => {
    shell = installDesktopShell();
    shell.seed(["settings.json"], file);
    expect(pick(await loadSettings())).toEqual(expected);
  });

  const cached = { body: "hi", ts: 1 };
  it.each<[string, Record<string, unknown>, Partial<AppSettings["profile"]>]>([
    ["recent groups: an entry that is not an object, or lacks a list of ids or of names",
      { recentGroups: [7, null, "x", { memberUserIds: [2] }, { memberUserIds: 2, memberNames: ["Bo"] }, { memberUserIds: [4], memberNames: "Di" }, group] },
      { recentGroups: [group] }],
    ["recent groups that are not a list", { recentGroups: { 0: group } }, { recentGroups: [] }],
    ["cached messages: a buddy's entry that is not a list, and entries of a list that are not objects",
      { cachedMessages: { "7": 5, "8": { body: "x" }, "9": "text", "10": [cached, null, 3], "11": [] } },
      { cachedMessages: { "10": [cached], "11": [] } }],
    ["cached messages that are not an object", { cachedMessages: [[cached]] }, { cachedMessages: {} }],
    ["unread counts that are not numbers", { unreadCounts: { "7": 2, "8": "3", "9": { n: 1 }, "10": null } }, { unreadCounts: { "7": 2 } }],
    ["unread counts that are not an object", { unreadCounts: 4 }, { unreadCounts: {} }],
  ])("drops malformed profile entries where they are read and keeps the rest: %s", async (_what, profile, expected) => {
    shell = installDesktopShell();
    shell.seed(["settings.json"], { profile: { nowPlayingText: "kept", ...profile }, ui: { messageStyle: "modern" } });
    const loaded = await loadSettings();
    expect(loaded.profile).toEqual({ ...DEFAULT_SETTINGS.profile, nowPlayingText: "kept", ...expected });
    expect(loaded.ui.messageStyle).toBe("modern");
  });

  const damagedCopies = () =>
    readdirSync(shell.file()).filter((name) => /^settings\.damaged-\d+\.json$/.test(name)).map((name) => readFileSync(shell.file(name)));
  const AWAY = '{\n  "presence": {\n    "awayMessage": "Out for lunch, back at 13",\n  }\n}';
  it.each<[string, string | Uint8Array]>([
    ["a trailing comma left by a hand edit", AWAY],
    ["a truncated file", AWAY.slice(0, 30)],
    ["binary junk that is not UTF-8", Uint8Array.from([0x7b, 0xff, 0xfe, 0x00, 0x80, 0x22])],
    ["a list, valid JSON but not an object", '[{"presence": {"awayMessage": "Lunch"}}]'],
    ["a number", "42"],
    ["null", "null"],
  ])("reads %s as the defaults, leaves it, and keeps it beside, byte for byte, once, before a save replaces it", async (_what, damaged) => {
    shell = installDesktopShell();
    shell.seed(["settings.json"], damaged);
    const bytes = readFileSync(shell.file("settings.json"));
    await expect(loadSettings()).resolves.toEqual(DEFAULT_SETTINGS);
    await loadSettings();
    expect(readFileSync(shell.file("settings.json"))).toEqual(bytes);
    expect(damagedCopies()).toEqual([]);
    await saveSettings(DEFAULT_SETTINGS);
    await saveSettings(DEFAULT_SETTINGS);
    expect(fileText()).toBe(firstRun);
    expect(damagedCopies()).toEqual([bytes]);
  });

  it("does not replace a file it cannot read while it cannot keep a copy: the save fails, the next one copies", async () => {
    shell = installDesktopShell();
    shell.seed(["settings.json"], AWAY);
    await loadSettings();
    const stop = shell.intercept("plugin:fs|write_file", () => {
      throw new Error("No space left on device (os error 28)");
    });
    await expect(saveSettings(DEFAULT_SETTINGS)).rejects.toThrow("No space left on device");
    expect(fileText()).toBe(AWAY);
    stop();
    await saveSettings(DEFAULT_SETTINGS);
    expect(damagedCopies().map(String)).toEqual([AWAY]);
    expect(fileText()).toBe(firstRun);
  });

  it("keeps one copy of a damaged file, start after start, while the copy succeeds and the replace keeps failing", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    shell = installDesktopShell();
    shell.seed(["settings.json"], AWAY);
    shell.intercept("plugin:fs|write_text_file", () => {
      throw new Error("No space left on device (os error 28)");
    });
    for (let start = 0; start < 3; start++) {
      vi.setSystemTime(Date.UTC(2026, 11, 17) + start * 60_000);
      await loadSettings();
      await expect(saveSettings(DEFAULT_SETTINGS)).rejects.toThrow("No space left on device");
    }
    expect(fileText()).toBe(AWAY);
    expect(damagedCopies().map(String)).toEqual([AWAY]);
  });

  it("keeps a later, different damage beside the first copy, which stays as it was", async () => {
    shell = installDesktopShell();
    const truncated = AWAY.slice(0, 30);
    // Each start finds the file damaged anew; the third damage is the first one again.
    for (const damage of [AWAY, truncated, AWAY]) {
      shell.seed(["settings.json"], damage);
      await loadSettings();
      await saveSettings(DEFAULT_SETTINGS);
    }
    expect(damagedCopies().map(String)).toEqual([AWAY, truncated]);
  });

  it("fails when the shell refuses the folder (a window other than main)", async () => {
    shell = installDesktopShell({ windows: ["chat-7"] });
    await expect(loadSettings()).rejects.toThrow("Command plugin:path|resolve_directory not allowed by ACL");
  });
});

describe("saveSettings", () => {
  it("writes the record as given: extra keys and a legacy history not yet migrated stay", async () => {
    shell = installDesktopShell();
    const record = {
      ...DEFAULT_SETTINGS,
      profile: { ...DEFAULT_SETTINGS.profile, chatHistory: null as never, lastLoginEmail: "a@b.c" },
      extra: { kept: true },
    };
    await saveSettings(record);
    expect(JSON.parse(fileText())).toEqual(record);
    expect(fileText()).toBe(JSON.stringify(record, null, 2));
  });

  it("writes one save at a time; of the saves waiting behind a write only the newest is written", async () => {
    shell = installDesktopShell();
    await loadSettings();
    let inFlight = 0;
    let most = 0;
    let delay = 30;
    shell.intercept("plugin:fs|write_text_file", async (_args, { next }) => {
      most = Math.max(most, ++inFlight);
      await new Promise((r) => setTimeout(r, (delay -= 10)));
      try {
        return await next();
      } finally {
        inFlight--;
      }
    });
    const saves = ["one", "two", "three"].map((awayMessage) =>
      saveSettings({ ...DEFAULT_SETTINGS, presence: { ...DEFAULT_SETTINGS.presence, awayMessage } }),
    );
    await Promise.all(saves);
    expect(most).toBe(1);
    // "two" was still waiting when "three" came: writing it would only delay the newer record.
    expect(shell.writesOf("settings.json").slice(1).map((t) => JSON.parse(t).presence.awayMessage)).toEqual([
      "one",
      "three",
    ]);
    expect((JSON.parse(fileText()) as AppSettings).presence.awayMessage).toBe("three");
  });

  it("a failed save rejects on its own and the next one still writes", async () => {
    shell = installDesktopShell();
    let failures = 1;
    shell.intercept("plugin:fs|write_text_file", (_args, { next }) => {
      if (failures-- > 0) throw new Error("No space left on device (os error 28): settings.json");
      return next();
    });
    const failed = saveSettings(DEFAULT_SETTINGS);
    const next = saveSettings({ ...DEFAULT_SETTINGS, ui: { messageStyle: "after" } });
    await expect(failed).rejects.toThrow("No space left on device");
    await next;
    expect(JSON.parse(fileText()).ui).toEqual({ messageStyle: "after" });
  });
});
