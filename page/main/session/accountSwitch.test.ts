import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { existsSync, readdirSync, rmSync } from "node:fs";
import { createHistoryStore, loadSettings, saveSettings, type AppSettings } from "../../desktop";
import { installDesktopShell, type DesktopShell } from "../../desktop/testShell";
import { accountSettings, claimAccountData, legacyHistoryOwner } from "./accountSwitch";

// Ann (1) used this machine; Bob (2) and Cid (3) sign in after her. Buddy 7's history is in the
// settings, buddy 9's in a per-buddy file, both as earlier versions left them.
const [ANN, BOB, CID] = [1, 2, 3];
const TS = Date.now() - 3600_000;
const ANNS_FILE = {
  presence: { autoAwayMinutes: 9, defaultStatus: "busy", awayMessage: "Out for lunch, back at 13", busyMessage: "In a call", onlineMessage: "Around" },
  profile: {
    nowPlayingText: "♫ Jazz radio",
    language: "da",
    cachedAvatarDataUrl: "data:image/png;base64,AA",
    lastLoginEmail: "ann@example.test",
    unreadCounts: { 3: 2 },
    recentGroups: [{ memberUserIds: [3, 4], memberNames: ["C", "D"], lastUsedTs: 1, useCount: 1 }],
    cachedMessages: { 3: [{ body: "secret", ts: 1 }] },
    chatHistory: { 7: [{ id: "in-settings", dir: "in", body: "for Ann", ts: TS }] },
    accountUserId: ANN,
  },
  ui: { messageStyle: "modern" },
};
const LEGACY_FILE = [{ id: "in-legacy-file", dir: "in", body: "for Ann", ts: TS }];

let shell: DesktopShell;
beforeEach(() => {
  shell = installDesktopShell();
  shell.seed(["history", "9.json"], LEGACY_FILE);
});
afterEach(async () => {
  await shell.settle();
  shell.dispose();
});

/** The ids in an account's day files of a buddy. */
function storedIds(account: number, buddy: number): string[] {
  const folder = shell.file("history", `u_${account}`, `b_${buddy}`);
  if (!existsSync(folder)) return [];
  const days = readdirSync(folder).filter((name) => name !== "latest.json").sort();
  return days.flatMap((day) => (shell.readJson("history", `u_${account}`, `b_${buddy}`, day) as { id: string }[]).map((e) => e.id));
}

/** A sign-in, then what the account's main window starts on: its settings and its history of both buddies. */
async function signIn(account: number) {
  await claimAccountData(account);
  const loaded = await loadSettings();
  let settings = loaded;
  const history = createHistoryStore({ getOwnerId: () => account, getLegacyOwnerId: () => legacyHistoryOwner(settings) });
  settings = await accountSettings(loaded, account, history);
  if (settings !== loaded) await saveSettings(settings);
  for (const buddy of [7, 9]) await history.migrateLegacyPerBuddyFileIfNeeded(buddy);
  return { settings, history: { 7: storedIds(account, 7), 9: storedIds(account, 9) } };
}
type Seen = Awaited<ReturnType<typeof signIn>>;

describe("an account switch on one machine", () => {
  it.each<[string, string, (seen: Seen) => unknown, unknown]>([
    ["keeps", "the language", (s) => s.settings.profile.language, "da"],
    ["keeps", "the message style", (s) => s.settings.ui.messageStyle, "modern"],
    ["keeps", "the auto-away minutes", (s) => s.settings.presence.autoAwayMinutes, 9],
    ["keeps", "the default status", (s) => s.settings.presence.defaultStatus, "busy"],
    ["keeps", "the last sign-in address", (s) => s.settings.profile.lastLoginEmail, "ann@example.test"],
    ["forgets", "the now-playing text", (s) => s.settings.profile.nowPlayingText, ""],
    ["forgets", "the away message", (s) => s.settings.presence.awayMessage, "AFK"],
    ["forgets", "the busy message", (s) => s.settings.presence.busyMessage, "Busy"],
    ["forgets", "the online message", (s) => s.settings.presence.onlineMessage, ""],
    ["forgets", "the avatar", (s) => s.settings.profile.cachedAvatarDataUrl, ""],
    ["forgets", "the unread counts", (s) => s.settings.profile.unreadCounts, {}],
    ["forgets", "the cached messages", (s) => s.settings.profile.cachedMessages, {}],
    ["forgets", "the recent groups", (s) => s.settings.profile.recentGroups, []],
    ["forgets", "the settings' old-format history", (s) => [s.settings.profile.chatHistory, s.history[7]], [undefined, []]],
    ["forgets", "the legacy per-buddy file", (s) => s.history[9], []],
  ])("%s %s of the account before", async (_verb, _what, pick, expected) => {
    shell.seed(["settings.json"], ANNS_FILE);
    const bob = await signIn(BOB);
    expect(pick(bob)).toEqual(expected);
    expect(pick({ ...bob, settings: shell.readJson("settings.json") as AppSettings })).toEqual(expected);
  });

  it("gives the legacy per-buddy file to the account the settings named, once it is back, and to nobody after", async () => {
    shell.seed(["settings.json"], ANNS_FILE);
    await signIn(BOB);
    expect((await signIn(ANN)).history[9]).toEqual(["in-legacy-file"]);
    expect((await signIn(CID)).history).toEqual({ 7: [], 9: [] });
    expect((await signIn(ANN)).history[9]).toEqual(["in-legacy-file"]);
    expect(storedIds(BOB, 9)).toEqual([]);
  });

  it("gives the account the settings name the old-format history on its first start after the upgrade, and names it the legacy owner", async () => {
    shell.seed(["settings.json"], ANNS_FILE);
    const ann = await signIn(ANN);
    expect(ann.history).toEqual({ 7: ["in-settings"], 9: ["in-legacy-file"] });
    expect(legacyHistoryOwner(shell.readJson("settings.json") as AppSettings)).toBe(ANN);
    expect((await signIn(BOB)).history).toEqual({ 7: [], 9: [] });
  });

  it.each<[string, () => void]>([
    ["gets a trailing comma", () => shell.seed(["settings.json"], '{\n  "ui": {\n    "messageStyle": "modern",\n  }\n}')],
    ["is deleted", () => rmSync(shell.file("settings.json"))],
    ["becomes a list", () => shell.seed(["settings.json"], "[]")],
  ])("keeps the legacy per-buddy file its owner's when the settings file %s", async (_what, damage) => {
    shell.seed(["settings.json"], ANNS_FILE);
    await signIn(ANN);
    damage();
    // The claim alone, as when the program ends before Bob's main window starts: the file names her already.
    await claimAccountData(BOB);
    expect(legacyHistoryOwner(shell.readJson("settings.json") as AppSettings)).toBe(ANN);
    const bob = await signIn(BOB);
    expect(bob.history[9]).toEqual([]);
    expect(legacyHistoryOwner(bob.settings)).toBe(ANN);
    expect((await signIn(CID)).history[9]).toEqual([]);
    expect(storedIds(ANN, 9)).toEqual(["in-legacy-file"]);
  });

  it("gives the old-format history of a file naming nobody to the first account that takes it, and to no later one", async () => {
    const { accountUserId: _nobody, ...earlierProfile } = ANNS_FILE.profile;
    shell.seed(["settings.json"], { ...ANNS_FILE, profile: earlierProfile });
    expect((await signIn(ANN)).history).toEqual({ 7: ["in-settings"], 9: ["in-legacy-file"] });
    expect((await signIn(BOB)).history).toEqual({ 7: [], 9: [] });
    expect((await signIn(CID)).history).toEqual({ 7: [], 9: [] });
    expect(shell.readJson("history", "9.json")).toEqual(LEGACY_FILE);
  });
});
