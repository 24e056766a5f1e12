// One account's data stays its own. The settings file names the account whose cached messages, unread
// counts, recent groups, avatar and the texts it shows its buddies it holds; a main window for another
// account finds those emptied, and old-format history reaches only the account it belonged to. At
// sign-out the first account's other windows close, so none of them posts as the next one.
import { createContext } from "react";
import { getAllWindows, getCurrentWindow } from "@velmo/window";
import { getMe } from "../../shared";
import {
  DEFAULT_SETTINGS,
  loadSettings,
  readLegacyOwner,
  recordLegacyOwner,
  saveSettings,
  type AppSettings,
  type HistoryStore,
} from "../../desktop";
import { tokenUserId } from "./tokenUserId";

/** Given by the gate: replaces the main window with a fresh one for the token now stored. */
export const AccountSwitchContext = createContext<(() => void) | null>(null);

/** The profile key naming the user whose data the file holds; 0 or absent: nobody known. */
export const ACCOUNT_KEY = "accountUserId";

/**
 * The profile key naming the account that the earlier versions' per-buddy history files belong to: set
 * once, when an account first claims the file, and kept across every later switch. The owner is
 * recorded beside those files too, and that record wins over the settings.
 */
export const LEGACY_HISTORY_KEY = "legacyHistoryUserId";

const userIdAt = (settings: AppSettings, key: string) => Number(settings.profile?.[key]) || 0;

/** The account the earlier versions' per-buddy history files belong to; 0 while no account has claimed them. */
export function legacyHistoryOwner(settings: AppSettings): number {
  return userIdAt(settings, LEGACY_HISTORY_KEY);
}

/** The user a token belongs to: its claim, else the server's answer; null when neither tells. */
export async function accountOf(token: string | null): Promise<number | null> {
  const fromToken = tokenUserId(token);
  if (fromToken !== null || !token) return fromToken;
  try {
    const id = Number((await getMe()).userId);
    return Number.isFinite(id) && id > 0 ? id : null;
  } catch {
    return null;
  }
}

/**
 * The settings as `userId`'s own: data held for anyone else is emptied and the record then names
 * `userId`. A record that names nobody belongs to the account only with `adoptUnnamed`; an unknown user
 * (null) owns nothing. The machine's preferences (language, message style, auto-away minutes, default
 * status, the last sign-in address) stay for every account. The same record when it is the account's
 * already and names the owner of the old-format history; `recordedLegacyOwner` (0: none) is the owner
 * recorded beside the legacy files.
 */
export function ownedBy(settings: AppSettings, userId: number | null, adoptUnnamed: boolean, recordedLegacyOwner = 0): AppSettings {
  const named = userIdAt(settings, ACCOUNT_KEY);
  const owner = userId ?? 0;
  // The earlier versions named nobody: their history is the first account's that takes the file.
  const legacyOwner = recordedLegacyOwner || legacyHistoryOwner(settings) || named || owner;
  const legacy = legacyOwner ? { [LEGACY_HISTORY_KEY]: legacyOwner } : {};
  if (owner !== 0 && named === owner) {
    return legacyHistoryOwner(settings) === legacyOwner ? settings : { ...settings, profile: { ...settings.profile, ...legacy } };
  }
  const keep = owner !== 0 && named === 0 && adoptUnnamed;
  const defaults = DEFAULT_SETTINGS.presence;
  const presence = keep
    ? settings.presence
    : { ...settings.presence, awayMessage: defaults.awayMessage, busyMessage: defaults.busyMessage, onlineMessage: defaults.onlineMessage };
  const forgotten = keep
    ? {}
    : { nowPlayingText: "", unreadCounts: {}, cachedMessages: {}, recentGroups: [], cachedAvatarDataUrl: "" };
  const profile = { ...settings.profile, ...forgotten, ...legacy, [ACCOUNT_KEY]: owner };
  // The settings' old-format history is the named account's; only a file naming nobody hands it on.
  if (named !== 0) delete profile.chatHistory;
  return { ...settings, presence, profile };
}

/**
 * The settings a main window of `userId` (null: unknown) starts on: the account's own, a file naming
 * nobody adopted, and the settings' old-format history moved into the account's history files.
 */
export async function accountSettings(
  loaded: AppSettings,
  userId: number | null,
  history: Pick<HistoryStore, "migrateHistoryFromSettings">,
): Promise<AppSettings> {
  return history.migrateHistoryFromSettings(userId === null ? loaded : await ownedWithLegacyOwner(loaded, userId, true));
}

/** `ownedBy` with the owner recorded beside the legacy files, which is recorded there when it was not yet. */
async function ownedWithLegacyOwner(settings: AppSettings, userId: number | null, adoptUnnamed: boolean): Promise<AppSettings> {
  const recorded = await readLegacyOwner();
  const owned = ownedBy(settings, userId, adoptUnnamed, recorded);
  const legacyOwner = legacyHistoryOwner(owned);
  // Not recorded: the settings still tell, and the next start tries again.
  if (recorded === 0 && legacyOwner !== 0) await recordLegacyOwner(legacyOwner).catch(() => {});
  return owned;
}

/**
 * Makes the settings file the signing-in account's own before its main window loads it; a file that
 * names nobody is emptied too. True unless the file was the account's already: windows left open belong
 * to someone else then. Failures leave the file as it was: without file access nothing is stored.
 */
export async function claimAccountData(userId: number | null): Promise<boolean> {
  let settings: AppSettings;
  try {
    settings = await loadSettings();
  } catch {
    // No file access: nothing to forget.
    return true;
  }
  const owned = await ownedWithLegacyOwner(settings, userId, false);
  if (owned !== settings) await saveSettings(owned).catch(() => {});
  return userId === null || userIdAt(settings, ACCOUNT_KEY) !== userId;
}

/** Closes the conversation, group and start-group windows, which belong to the account signed in. */
export async function closeOtherWindows(): Promise<void> {
  try {
    const own = getCurrentWindow().label;
    const windows = await getAllWindows();
    await Promise.all(windows.filter((w) => w.label !== own).map((w) => w.close().catch(() => {})));
  } catch {
    // Outside the shell there are no other windows.
  }
}
