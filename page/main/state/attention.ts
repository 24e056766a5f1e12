// Taskbar attention: asked for at most once per interval, and never while a window of the
// application has the focus.
import type { UserAttentionType } from "@velmo/window";

export interface AttentionWindow {
  isFocused(): Promise<boolean>;
  requestUserAttention(type: UserAttentionType | null): Promise<void>;
}

export interface AttentionDeps {
  allWindows(): Promise<AttentionWindow[]>;
  /** The main window itself. */
  currentWindow(): AttentionWindow;
}

export interface Attention {
  request(): Promise<void>;
  /** Forgets the last request and clears the main window's own. */
  clear(): Promise<void>;
}

export const ATTENTION_INTERVAL_MS = 1200;

export function createAttention(deps: AttentionDeps, intervalMs = ATTENTION_INTERVAL_MS): Attention {
  let last = 0;
  return {
    async request() {
      let windows: AttentionWindow[];
      try {
        windows = await deps.allWindows();
      } catch {
        windows = [deps.currentWindow()];
      }
      const focused = await Promise.all(windows.map((w) => w.isFocused().catch(() => false)));
      if (focused.some(Boolean)) return;
      const now = Date.now();
      if (now - last < intervalMs) return;
      last = now;
      await Promise.all(windows.map((w) => w.requestUserAttention("critical").catch(() => {})));
    },
    async clear() {
      last = 0;
      await deps
        .currentWindow()
        .requestUserAttention(null)
        .catch(() => {});
    },
  };
}
