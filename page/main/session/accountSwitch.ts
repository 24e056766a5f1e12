// One account's data stays its own. The settings file names the account whose cached messages, unread
// counts, recent groups and avatar it holds; a main window for another account finds that data
// emptied. At sign-out the first account's other windows close, so none of them posts as the next one.
import { createContext } from "react";
import { getAllWindows, getCurrentWindow } from "@velmo/window";
import { getMe } from "../../shared";
import { loadSettings, saveSettings, type AppSettings } from "../../desktop";
import { tokenUserId } from "./tokenUserId";

/** Given by the gate: replaces the main window with a fresh one for the token now stored. */
export const AccountSwitchContext = createContext<(() => void) | null>(null);

/** The profile key naming the user whose data the file holds; 0 or absent: nobody known. */
export const ACCOUNT_KEY = "accountUserId";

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
 * (null) owns nothing. The same record when it is the account's already.
 */
export function ownedBy(settings: AppSettings, userId: number | null, adoptUnnamed: boolean): AppSettings {
  const named = Number(settings.profile?.[ACCOUNT_KEY]) || 0;
  const owner = userId ?? 0;
  if (owner !== 0 && named === owner) return settings;
  const keep = owner !== 0 && named === 0 && adoptUnnamed;
  const forgotten = keep ? {} : { unreadCounts: {}, cachedMessages: {}, recentGroups: [], cachedAvatarDataUrl: "" };
  return { ...settings, profile: { ...settings.profile, ...forgotten, [ACCOUNT_KEY]: owner } };
}

/**
 * Makes the settings file the signing-in account's own before its main window loads it; a file that
 * names nobody is emptied too. True unless the file was the account's already: windows left open belong
 * to someone else then. Failures leave the file as it was: without file access nothing is stored.
 */
export async function claimAccountData(userId: number | null): Promise<boolean> {
  try {
    const settings = await loadSettings();
    const owned = ownedBy(settings, userId, false);
    if (owned === settings) return false;
    await saveSettings(owned);
  } catch {
    // Nothing stored, or no file access: nothing to forget.
  }
  return true;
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
