// Bursts of refresh requests become at most one running and one queued refresh.

export interface RefreshScheduler {
  /** A refresh after the delay, unless one is already pending; while one runs, one more is queued. */
  schedule(): void;
  /** Drops the pending timer and forgets the running and queued refresh. */
  cancel(): void;
}

export function createRefreshScheduler(refresh: () => Promise<unknown>, delayMs = 250): RefreshScheduler {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let running: Promise<unknown> | undefined;
  let queued = false;

  function schedule() {
    if (running) {
      queued = true;
      return;
    }
    if (timer !== undefined) return;
    timer = setTimeout(() => {
      timer = undefined;
      const run: Promise<unknown> = refresh().catch(() => {});
      running = run;
      void run.then(() => {
        // A cancel, or a later run, has taken over this bookkeeping.
        if (running !== run) return;
        running = undefined;
        if (queued) {
          queued = false;
          schedule();
        }
      });
    }, delayMs);
  }

  return {
    schedule,
    cancel() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      running = undefined;
      queued = false;
    },
  };
}
