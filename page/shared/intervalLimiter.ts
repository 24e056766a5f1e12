// Work done at most once per interval for each key, never two runs of a key at a time. A call that
// the limit holds back is not lost: one run is made for all of them once the interval is over, so a
// burst costs one run at its start and one after it, and the last state always gets its run.

export interface IntervalLimiter<K> {
  /** Runs now when the key's interval is over and no run of it is going; else once it is. */
  (key: K): Promise<void>;
  /** Drops every held-back run. */
  cancel(): void;
  /** Makes every held-back run now, without waiting for its interval. */
  flush(): Promise<void>;
}

export function createIntervalLimiter<K>(
  run: (key: K) => unknown,
  intervalMs: number,
  onError: (error: unknown, key: K) => void = () => {},
): IntervalLimiter<K> {
  const lastStart = new Map<K, number>();
  const inFlight = new Set<K>();
  const heldBack = new Map<K, ReturnType<typeof setTimeout>>();

  const later = (key: K, waitMs: number) => {
    if (heldBack.has(key)) return; // the run already waiting covers this call too
    heldBack.set(
      key,
      setTimeout(() => {
        heldBack.delete(key);
        void limited(key);
      }, waitMs),
    );
  };

  async function start(key: K): Promise<void> {
    lastStart.set(key, Date.now());
    inFlight.add(key);
    try {
      await run(key);
    } catch (error) {
      onError(error, key);
    } finally {
      inFlight.delete(key);
    }
  }

  const limited = ((key: K) => {
    const wait = (lastStart.get(key) ?? -Infinity) + intervalMs - Date.now();
    if (inFlight.has(key) || wait > 0) {
      later(key, wait > 0 ? wait : intervalMs);
      return Promise.resolve();
    }
    return start(key);
  }) as IntervalLimiter<K>;

  limited.cancel = () => {
    for (const timer of heldBack.values()) clearTimeout(timer);
    heldBack.clear();
  };
  limited.flush = async () => {
    const keys = [...heldBack.keys()];
    limited.cancel();
    await Promise.all(keys.map(start));
  };
  return limited;
}
