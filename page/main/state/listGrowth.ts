// New buddy requests and new buddies ask for the user's attention.
import type { MainStore } from "./mainState";

/** Calls `requestAttention` whenever the pending or the buddy list grows, the first load included. */
export function watchListGrowth(store: MainStore, requestAttention: () => unknown): () => void {
  let { pending, buddies } = store.get();
  return store.subscribe(() => {
    const next = store.get();
    const grew = next.pending.length > pending.length || next.buddies.length > buddies.length;
    pending = next.pending;
    buddies = next.buddies;
    if (grew) void requestAttention();
  });
}
