import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "./useLatest";

/** Whether the buddy is typing: each true signal holds for the full time-out, false clears at once. */
export function useRemoteTyping(timeoutMs = 7000) {
  const [isTyping, setIsTyping] = useState(false);
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestTimeout = useLatest(timeoutMs);

  const cancel = useCallback(() => {
    if (timerRef.current !== null) clearTimeout(timerRef.current);
    timerRef.current = null;
  }, []);

  const noteTyping = useCallback(
    (flag: boolean) => {
      cancel();
      setIsTyping(flag);
      if (flag) {
        timerRef.current = setTimeout(() => {
          timerRef.current = null;
          setIsTyping(false);
        }, latestTimeout.current);
      }
    },
    [cancel, latestTimeout],
  );

  const reset = useCallback(() => {
    cancel();
    setIsTyping(false);
  }, [cancel]);

  useEffect(() => cancel, [cancel]);

  return { isTyping, noteTyping, reset };
}
