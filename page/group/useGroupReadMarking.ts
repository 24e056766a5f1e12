import { useEffect } from "react";
import { emit } from "@velmo/event";
import type { UnlistenFn } from "@velmo/event";
import { getCurrentWindow } from "@velmo/window";
import { WINDOW_EVENTS } from "../shared/windowEvents";

export function markGroupRead(sessionId: string): void {
  emit(WINDOW_EVENTS.GROUP_READ, { sessionId }).catch(() => {});
}

/**
 * Tells the main window the group was read: once at start, and whenever the window gains focus
 * (as the shell reports it and as the page sees it) or the document becomes visible. One focus change
 * may send it twice; the main window's handling is idempotent.
 */
export function useGroupReadMarking(sessionId: string): void {
  useEffect(() => {
    if (!sessionId) return;
    let disposed = false;
    let stopShellFocus: UnlistenFn | undefined;
    const onFocus = () => markGroupRead(sessionId);
    const onVisibility = () => {
      if (document.visibilityState === "visible") markGroupRead(sessionId);
    };

    markGroupRead(sessionId);
    try {
      getCurrentWindow()
        .onFocusChanged((e) => {
          if (e.payload === true) markGroupRead(sessionId);
        })
        .then((stop) => (disposed ? stop() : (stopShellFocus = stop)))
        .catch(() => {});
    } catch {
      // Outside the shell there is no focus event to follow; the page's own events still work.
    }
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      disposed = true;
      stopShellFocus?.();
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [sessionId]);
}
