import { useCallback, useEffect, useRef, useState } from "react";

/** The code last copied, marked for `ms`; a newer mark replaces it and an older timer leaves it alone. */
export function useCopiedMark(ms: number): [string | null, (code: string) => void] {
  const [copied, setCopied] = useState<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const mark = useCallback(
    (code: string) => {
      setCopied(code);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setCopied((current) => (current === code ? null : current));
      }, ms);
      timers.current.add(timer);
    },
    [ms],
  );

  return [copied, mark];
}
