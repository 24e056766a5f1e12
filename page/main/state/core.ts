// What every main-window operation shares: the state, the socket, the history store, the banner and
// the two ways of writing the settings copy.
import type { UserErrorOptions } from "../../shared";
import { saveSettings, type AppSettings, type HistoryStore } from "../../desktop";
import { createIntervalLimiter } from "../../shared/intervalLimiter";
import { errorBanner, textBanner } from "./banner";
import { createDebouncedSave } from "./debouncedSave";
import type { MainStore } from "./mainState";
import { createPresenceBatch, type PresenceBatch } from "./presenceBatch";
import type { SocketPort } from "./socketPort";
import type { SignOutReason } from "../signOutReason";

export interface MainContext {
  store: MainStore;
  socket: SocketPort;
  history: HistoryStore;
  /** Stops the socket with a reason: GOODBYE when open, then a close with code 1000. */
  stopSocket(reason: string): void;
  /** Clears the token and shows the sign-in screen, which says why when a reason is given. */
  onLogout(reason?: SignOutReason): void;
}

export interface Core extends MainContext {
  /** Presence frames' entries: a lone change applied at once, a storm's together at most once a second. */
  presence: PresenceBatch;
  setBannerText(text: string): void;
  setBannerError(error: unknown, options: UserErrorOptions): void;
  clearBanner(): void;
  /** Replaces the settings copy in one step from its latest value; gives the new copy. */
  updateSettings(change: (settings: AppSettings) => AppSettings): AppSettings;
  /** Writes the copy as it is now. */
  saveSettingsNow(): Promise<void>;
  /**
   * Writes the copy at once, or when a write started less than a second ago, once that second is
   * over: a stream of received messages costs one write a second rather than one or two each.
   */
  saveSettingsSoon(): void;
  /** Writes the copy as it is 350 ms after the last call. */
  scheduleSaveSettings(): void;
  /** Drops a pending debounced or held-back write. */
  cancelPendingSave(): void;
  /** Writes a pending debounced or held-back change at once. */
  flushPendingSave(): Promise<void>;
}

export const SOON_SAVE_INTERVAL_MS = 1000;

export function createCore(ctx: MainContext): Core {
  const { store } = ctx;
  const saveNow = () => saveSettings(store.get().settings);
  const debounced = createDebouncedSave(saveNow);
  // Failures are ignored: the next write carries the same record and more.
  const soon = createIntervalLimiter(saveNow, SOON_SAVE_INTERVAL_MS);
  return {
    ...ctx,
    presence: createPresenceBatch(store),
    setBannerText: (text) => store.set({ banner: textBanner(text) }),
    setBannerError: (error, options) => store.set({ banner: errorBanner(error, options) }),
    clearBanner: () => store.set({ banner: null }),
    updateSettings(change) {
      let next!: AppSettings;
      store.set((s) => {
        next = change(s.settings);
        return { settings: next };
      });
      return next;
    },
    saveSettingsNow: saveNow,
    saveSettingsSoon: () => void soon("settings"),
    scheduleSaveSettings: debounced.schedule,
    cancelPendingSave() {
      debounced.cancel();
      soon.cancel();
    },
    async flushPendingSave() {
      await Promise.all([debounced.flush(), soon.flush()]);
    },
  };
}
