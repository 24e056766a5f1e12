// The settings file written once, a fixed time after the last of a run of changes.

export interface DebouncedSave {
  schedule(): void;
  /** Drops a pending write: the change it would have written is not written. */
  cancel(): void;
  /** Writes a pending change now, as closing the window must not lose it; nothing when none waits. */
  flush(): Promise<void>;
}

/** `write` reads the settings copy when the timer fires, not when the change was made. */
export function createDebouncedSave(write: () => Promise<unknown>, delayMs = 350): DebouncedSave {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const run = () => write().then(
    () => undefined,
    (error: unknown) => console.error("saveSettings failed", error),
  );
  return {
    schedule() {
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        void run();
      }, delayMs);
    },
    cancel() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    },
    async flush() {
      if (timer === undefined) return;
      clearTimeout(timer);
      timer = undefined;
      await run();
    },
  };
}
