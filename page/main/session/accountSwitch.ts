// A re-login as a different user ends the first user's session in full: the main window is mounted
// afresh, and what the settings file keeps for one account is emptied before the new one loads it.
import { createContext } from "react";
import { getAllWindows, getCurrentWindow } from "@velmo/window";
import { loadSettings, saveSettings } from "../../desktop";

/** Given by the gate: replaces the main window with a fresh one for the token now stored. */
export const AccountSwitchContext = createContext<(() => void) | null>(null);

/** Empties the per-account parts of the settings file; failures leave it as it was. */
export async function forgetAccountData(): Promise<void> {
  try {
    const settings = await loadSettings();
    await saveSettings({
      ...settings,
      profile: { ...settings.profile, unreadCounts: {}, cachedMessages: {}, recentGroups: [], cachedAvatarDataUrl: "" },
    });
  } catch {
    // Nothing stored, or no file access: nothing to forget.
  }
}

/** Closes the conversation and group windows, which show the first user's conversations. */
export async function closeOtherWindows(): Promise<void> {
  try {
    const own = getCurrentWindow().label;
    const windows = await getAllWindows();
    await Promise.all(windows.filter((w) => w.label !== own).map((w) => w.close().catch(() => {})));
  } catch {
    // Outside the shell there are no other windows.
  }
}
