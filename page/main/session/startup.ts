// The sequence that runs once when the main window mounts, from a stored token to a connected socket.
// Each step is awaited before the next. A window that went away while the settings or the profile
// loaded stops there, before it sets up anything; once the later steps have begun they run to the
// end and hand over to the clean-up.
import { getToken, LANG_KEY, normalizeLanguage, type PresenceState } from "../../shared";
import { getLocalStorage } from "../../shared/storage";
import { loadSettings, saveSettings, type AppSettings } from "../../desktop";
import { accountSettings } from "./accountSwitch";
import { tokenUserId } from "./tokenUserId";
import type { RealtimeSessionDeps, SessionApi } from "./types";

export interface StartupContext {
  /** The latest dependencies, read at every step. */
  deps(): RealtimeSessionDeps;
  api: SessionApi;
  changeLanguage(language: string): unknown;
  isMounted(): boolean;
  enableReconnect(): void;
  connect(): void;
  installStopTriggers(): Promise<void>;
  /** The window's clean-up, when it went away while the later steps ran. */
  cleanUpNow(): void;
}

const EFFECTIVE: readonly string[] = ["online", "away", "busy"];

const asText = (value: unknown) => (value === undefined || value === null ? "" : String(value));
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The stored settings read, made the account's own and applied; false when the window went away while they loaded. */
async function applySettings(ctx: StartupContext): Promise<boolean> {
  const loaded = await loadSettings();
  if (!ctx.isMounted()) return false;
  // A sign-in made the file the account's own; a session stored at start wrote it, unless it names another.
  const migrated = await accountSettings(loaded, tokenUserId(getToken()), ctx.deps().history);
  if (migrated !== loaded) await saveSettings(migrated).catch(() => {});
  ctx.deps().updateSettings(() => migrated);

  const language = asText(migrated.profile?.language).trim();
  if (language) {
    const normalized = normalizeLanguage(language);
    ctx.deps().setLanguage(normalized);
    try {
      void Promise.resolve(ctx.changeLanguage(normalized)).catch(() => {});
    } catch {
      // The language state holds it; the texts follow on the next change.
    }
    try {
      getLocalStorage()?.setItem(LANG_KEY, normalized);
    } catch {
      // Only the next window start reads it.
    }
  }

  applyStoredValues(ctx.deps(), migrated);
  return true;
}

function applyStoredValues(deps: RealtimeSessionDeps, settings: AppSettings): void {
  const { presence = {} as AppSettings["presence"], profile = {} as AppSettings["profile"] } = settings;
  deps.setIdleThresholdMs((Number(presence.autoAwayMinutes) || 5) * 60000);
  deps.setAwayMessage(asText(presence.awayMessage));
  deps.setNowPlayingText(asText(profile.nowPlayingText));
  const avatar = asText(profile.cachedAvatarDataUrl);
  if (avatar) deps.setAvatarSrc(avatar);
  deps.setUnreadCounts(isRecord(profile.unreadCounts) ? (profile.unreadCounts as Record<string, number>) : {});
  deps.setRecentGroups(Array.isArray(profile.recentGroups) ? profile.recentGroups : []);
  const choice = asText(presence.defaultStatus) || "auto";
  const effective = (EFFECTIVE.includes(choice) ? choice : "online") as PresenceState;
  deps.setStatus(choice);
  deps.setEffectiveStatus(effective);
  deps.applyPresenceNote(effective);
}

export async function runStartupSequence(ctx: StartupContext): Promise<void> {
  ctx.enableReconnect();

  try {
    if (!(await applySettings(ctx))) return;
  } catch (error) {
    console.log("loadSettings failed", error);
  }

  let me;
  try {
    me = await ctx.api.getMe();
  } catch (error) {
    if (!ctx.isMounted()) return;
    ctx.deps().setBannerError(error, {});
  }
  if (!ctx.isMounted()) return;
  if (me) {
    try {
      ctx.deps().setMe(me);
      if (me.userId) await ctx.deps().loadMyAvatar(me.userId);
    } catch (error) {
      ctx.deps().setBannerError(error, {});
    }
  }

  try {
    await ctx.deps().refreshAll(true);
  } catch {
    // The initial refresh reports its own failure by logging out.
  }

  try {
    const reply = await ctx.api.getUnreadCounts();
    const counts = reply?.unreadCounts;
    if (isRecord(counts) && Object.keys(counts).length > 0) {
      ctx.deps().setUnreadCounts(counts as Record<string, number>);
      console.log("[MainWindow] Initial unread counts:", counts);
    }
  } catch (error) {
    console.log("[MainWindow] Failed to fetch unread counts:", error);
  }

  ctx.connect();
  await ctx.installStopTriggers();
  if (!ctx.isMounted()) ctx.cleanUpNow();
}
