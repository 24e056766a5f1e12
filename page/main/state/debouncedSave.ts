// The settings file written once, a fixed time after the last of a run of changes.

export interface DebouncedSave {
  schedule(): void;
  /** Drops a pending write: the change it would have written is not written. */
  cancel(): void;
}

/** `write` reads the settings copy when the timer fires, not when the change was made. */
export function createDebouncedSave(write: () => Promise<unknown>, delayMs = 350): DebouncedSave {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    schedule() {
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        write().catch((error: unknown) => console.error("saveSettings failed", error));
      }, delayMs);
    },
    cancel() {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    },
  };
}
