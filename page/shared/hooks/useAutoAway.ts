import { useCallback, useEffect, useRef, type RefObject } from "react";
import { useLatest } from "./useLatest";

export const ACTIVITY_EVENTS = ["mousemove", "keydown", "mousedown", "touchstart"];

export interface AutoAwayOptions {
  /** The idle threshold in ms, read at every check. */
  idleMsRef: RefObject<number>;
  /** Taken when the component mounts. */
  checkIntervalMs?: number;
  /** Window events that count as activity; taken when the component mounts. */
  events?: string[];
  /** Called at every check while the user stays idle. */
  onIdle?: () => void;
  /** Called at every single activity. */
  onActivity?: () => void;
}

export function useAutoAway({ idleMsRef, checkIntervalMs = 2000, events = ACTIVITY_EVENTS, onIdle, onActivity }: AutoAwayOptions) {
  const lastActivityRef = useRef(Date.now());
  const latest = useLatest({ idleMsRef, onIdle, onActivity });
  const atMount = useRef({ checkIntervalMs, events });

  const recordActivity = useCallback(() => {
    lastActivityRef.current = Date.now();
    latest.current.onActivity?.();
  }, [latest]);

  useEffect(() => {
    const { checkIntervalMs: interval, events: watched } = atMount.current;
    lastActivityRef.current = Date.now();
    for (const name of watched) window.addEventListener(name, recordActivity, { passive: true });
    const timer = setInterval(() => {
      if (Date.now() - lastActivityRef.current >= latest.current.idleMsRef.current) latest.current.onIdle?.();
    }, interval);
    return () => {
      for (const name of watched) window.removeEventListener(name, recordActivity);
      clearInterval(timer);
    };
  }, [latest, recordActivity]);

  return { recordActivity, lastActivityRef };
}
