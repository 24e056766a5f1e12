// Presence frames come in storms: after a server restart or a network blip every buddy's presence
// arrives at once. Their entries are gathered and applied to the presence map in one copy at most
// every APPLY_INTERVAL_MS, so that one frame costs the same with 5 buddies as with 5,000, and drawing
// a long list again cannot take the time the frames behind it need (a message's acknowledgement among them).
import { createIntervalLimiter } from "../../shared/intervalLimiter";
import type { PresenceEntry, PresenceMap } from "../panels";
import type { MainStore } from "./mainState";

/** A lone change is applied at once; the changes of a storm together, this often. */
export const APPLY_INTERVAL_MS = 1000;

export interface PresenceBatch {
  /** Sets the entry: now, or with the others once the interval since the last change is over. */
  set(userId: number, entry: PresenceEntry): void;
  /** Replaces the whole map at once; entries not yet applied are older than it and dropped. */
  replace(presence: PresenceMap): void;
  /** Drops the entries not yet applied. */
  cancel(): void;
  /**
   * The user's newest entry, one waiting for the interval included: answers to other windows must not
   * be older than the "presence:update" they were sent with each frame.
   */
  newest(userId: number): PresenceEntry | undefined;
}

export function createPresenceBatch(store: MainStore): PresenceBatch {
  let pending = new Map<number, PresenceEntry>();

  const apply = createIntervalLimiter(() => {
    if (pending.size === 0) return;
    const entries = pending;
    pending = new Map();
    store.set((s) => {
      const presence = { ...s.presence };
      for (const [userId, entry] of entries) presence[userId] = entry;
      return { presence };
    });
  }, APPLY_INTERVAL_MS);

  function cancel() {
    apply.cancel();
    pending = new Map();
  }

  return {
    set(userId, entry) {
      pending.set(userId, entry);
      void apply("presence");
    },
    replace(presence) {
      cancel();
      store.set({ presence });
    },
    cancel,
    newest: (userId) => pending.get(userId) ?? store.get().presence[userId],
  };
}
