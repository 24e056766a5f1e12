// The sign-in screen's memory of who signed in last: the address typed last (local storage), the
// address that last signed in and the cached own picture (settings file). Every failure is ignored.
import { LAST_EMAIL_KEY } from "../shared";
import { getLocalStorage } from "../shared/storage";
import { loadSettings, saveSettings, type AppSettings } from "../desktop";

export interface Remembered {
  email: string;
  /** A data URL, or empty. */
  avatar: string;
}

const text = (value: unknown) => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));

/** The stored address; throws when local storage cannot be read. */
function storedEmail(): string {
  const storage = getLocalStorage();
  if (!storage) throw new Error("no local storage");
  return storage.getItem(LAST_EMAIL_KEY) ?? "";
}

/** What the screen starts with; null when nothing could be read at all. */
export async function lookUpRemembered(): Promise<Remembered | null> {
  let settings: AppSettings;
  try {
    settings = await loadSettings();
  } catch {
    // No file access (every window but the main one): the typed address alone.
    try {
      return { email: storedEmail(), avatar: "" };
    } catch {
      return null;
    }
  }
  let typed = "";
  try {
    typed = storedEmail();
  } catch {
    // Counts as empty.
  }
  return { email: typed || text(settings.profile?.lastLoginEmail), avatar: text(settings.profile?.cachedAvatarDataUrl) };
}

/** Keeps the last non-empty address typed, as typed. */
export function rememberTypedEmail(value: string): void {
  if (!value) return;
  try {
    getLocalStorage()?.setItem(LAST_EMAIL_KEY, value);
  } catch {
    // Only a convenience.
  }
}

async function changeProfile(change: Partial<AppSettings["profile"]>): Promise<void> {
  try {
    const settings = await loadSettings();
    await saveSettings({ ...settings, profile: { ...settings.profile, ...change } });
  } catch {
    // Only a convenience.
  }
}

/** The address that signed in, in the file before the main window loads it. */
export const recordLoginEmail = (email: string) => changeProfile({ lastLoginEmail: email });

export async function forgetRemembered(): Promise<void> {
  try {
    getLocalStorage()?.removeItem(LAST_EMAIL_KEY);
  } catch {
    // Ignored as the rest.
  }
  await changeProfile({ lastLoginEmail: "", cachedAvatarDataUrl: "" });
}
