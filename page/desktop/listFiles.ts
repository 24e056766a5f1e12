// JSON list files held in memory: each file is read at most once (overlapping loads share one read),
// changed in memory, and written 250 ms after the first change not yet written, each write queued
// behind the previous one of the same file and taking the list as it is when the write starts.
// A file that is there but cannot be read as a list counts as empty, and is kept beside before the
// first write replaces it (a write fails, and is tried again later, while it cannot be copied).
// Only the most recently used lists stay: over a day's use a store loads the days of many buddies,
// and a list that is dropped is read again from its file when it is next needed. A list whose change
// no write has carried (its write is pending, in flight or failed) stays until one does.
import { exists, readTextFile } from "@velmo/fs";
import { writeJson } from "./appFolder";
import { keepAside } from "./damagedFile";

export const WRITE_DELAY_MS = 250;
/** Lists kept in memory; beyond these, the least recently used lists with nothing to write go. */
export const KEPT_LISTS = 32;

/** One file: its cache key and how to find its path (which creates its folder). */
export interface ListPlace {
  key: string;
  path: () => Promise<string>;
}

export class ListFiles<T> {
  private readonly lists = new Map<string, T[]>();
  private readonly loading = new Map<string, Promise<void>>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly writes = new Map<string, Promise<void>>();
  /** Keys whose write has been asked for and has not settled. */
  private readonly writing = new Map<string, number>();
  /** Keys with a change no write has carried yet (a failed write included), with a count of changes. */
  private readonly unwritten = new Map<string, number>();
  private sweep: ReturnType<typeof setTimeout> | undefined;
  /** Keys whose file was there but unreadable, and is not yet kept aside. */
  private readonly damaged = new Set<string>();

  /** The cached list, loading it first when needed. Fails only when the path cannot be computed. */
  async load(place: ListPlace): Promise<T[]> {
    const cached = this.lists.get(place.key);
    if (cached) {
      // Moved to the end: the map's order is the order of use.
      this.lists.delete(place.key);
      this.lists.set(place.key, cached);
    } else {
      let pending = this.loading.get(place.key);
      if (!pending) {
        pending = this.read(place).finally(() => this.loading.delete(place.key));
        this.loading.set(place.key, pending);
      }
      await pending;
    }
    // Read again after waiting: another caller may have replaced the list meanwhile.
    return this.lists.get(place.key)!;
  }

  /**
   * Loads, then applies `change` to the list as it is at that moment, in the same step, so that no
   * concurrent change is lost. `change` returns the new list, or the same one for no change.
   */
  async modify(place: ListPlace, change: (list: T[]) => T[]): Promise<boolean> {
    await this.load(place);
    const current = this.lists.get(place.key)!;
    const next = change(current);
    if (next === current) return false;
    this.lists.set(place.key, next);
    this.unwritten.set(place.key, (this.unwritten.get(place.key) ?? 0) + 1);
    return true;
  }

  scheduleWrite(place: ListPlace): void {
    // A pending write is kept, not pushed back: under a steady stream of messages a delay restarted
    // on every change would never fire, and a crash would lose everything since the stream began.
    if (this.timers.has(place.key)) return;
    this.timers.set(
      place.key,
      setTimeout(() => {
        this.timers.delete(place.key);
        // A failure is dropped: the next scheduled write tries again with the list as it is then.
        this.writeNow(place).catch(() => {});
      }, WRITE_DELAY_MS),
    );
  }

  /** Writes the list at once, after the file's previous write has settled; rejects when it fails. */
  writeNow(place: ListPlace): Promise<void> {
    const previous = this.writes.get(place.key) ?? Promise.resolve();
    this.writing.set(place.key, (this.writing.get(place.key) ?? 0) + 1);
    const write = previous.then(async () => {
      const path = await place.path();
      if (this.damaged.has(place.key)) {
        await keepAside(path);
        this.damaged.delete(place.key);
      }
      const changes = this.unwritten.get(place.key);
      await writeJson(path, this.lists.get(place.key) ?? []);
      // Written as it stood when taken: a change made meanwhile still waits for the next write.
      if (this.unwritten.get(place.key) === changes) this.unwritten.delete(place.key);
    });
    const settled = write
      .catch(() => {})
      .finally(() => {
        const left = this.writing.get(place.key)! - 1;
        if (left > 0) {
          this.writing.set(place.key, left);
          return;
        }
        this.writing.delete(place.key);
        this.writes.delete(place.key);
        this.dropUnused();
      });
    this.writes.set(place.key, settled);
    return write;
  }

  /**
   * Soon drops the least recently used lists beyond `KEPT_LISTS` that hold no change a write has not
   * carried: after a failed write the change lives only here. From a timer, never in the middle of a
   * load or a change (both finish within the turn in which their list is set).
   */
  private dropUnused(): void {
    if (this.lists.size <= KEPT_LISTS || this.sweep !== undefined) return;
    this.sweep = setTimeout(() => {
      this.sweep = undefined;
      for (const key of this.lists.keys()) {
        if (this.lists.size <= KEPT_LISTS) break;
        if (this.unwritten.has(key)) continue;
        this.lists.delete(key);
      }
    }, 0);
  }

  private async read(place: ListPlace): Promise<void> {
    const path = await place.path();
    let present = true;
    try {
      present = await exists(path);
    } catch {
      // The test itself failed: try to read.
    }
    let list: T[] | null = [];
    if (present) {
      try {
        const parsed: unknown = JSON.parse(await readTextFile(path));
        list = Array.isArray(parsed) ? (parsed as T[]) : null;
      } catch {
        list = null;
      }
    }
    // Unreadable, not JSON or not a list: empty for the life of the store.
    if (list === null) this.damaged.add(place.key);
    this.lists.set(place.key, list ?? []);
    this.dropUnused();
  }
}
