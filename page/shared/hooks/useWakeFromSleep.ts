import { useEffect, useRef } from "react";
import { useLatest } from "./useLatest";

export interface WakeFromSleepOptions {
  thresholdMs?: number;
  checkIntervalMs?: number;
  onWake?: () => void;
}

/**
 * Calls `onWake` when the clock moved on by more than the threshold between two checks: no timer runs
 * while the machine sleeps, so the first check after waking sees the whole sleep as one gap.
 */
export function useWakeFromSleep({ thresholdMs = 20000, checkIntervalMs = 10000, onWake }: WakeFromSleepOptions) {
  const latestOnWake = useLatest(onWake);
  const atMount = useRef({ thresholdMs, checkIntervalMs });

  useEffect(() => {
    const { thresholdMs: threshold, checkIntervalMs: interval } = atMount.current;
    let lastCheck = Date.now();
    const check = () => {
      const now = Date.now();
      const gap = now - lastCheck;
      lastCheck = now;
      if (gap > threshold) latestOnWake.current?.();
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") check();
    };
    const timer = setInterval(check, interval);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [latestOnWake]);
}
