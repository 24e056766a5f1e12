import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMainStore, initialMainState } from "./mainState";
import { APPLY_INTERVAL_MS, createPresenceBatch } from "./presenceBatch";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function scene() {
  const store = createMainStore({ ...initialMainState("en"), presence: { 1: { state: "online" } } });
  const changes = vi.fn();
  store.subscribe(changes);
  return { store, changes, batch: createPresenceBatch(store) };
}

describe("the presence batch", () => {
  it("applies a lone change at once and the rest of a storm in one change per interval, the latest per user winning", async () => {
    const { store, changes, batch } = scene();
    batch.set(2, { state: "busy" });
    expect(store.get().presence[2]).toEqual({ state: "busy" });
    for (let i = 0; i < 1000; i++) batch.set(2 + (i % 500), { state: i < 500 ? "online" : "away" });
    expect(changes).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(APPLY_INTERVAL_MS);
    expect(changes).toHaveBeenCalledTimes(2);
    const { presence } = store.get();
    expect(Object.keys(presence)).toHaveLength(501);
    expect([presence[1], presence[2], presence[501]]).toEqual([{ state: "online" }, { state: "away" }, { state: "away" }]);
  });

  it("drops the entries not yet applied when a whole map replaces them, or when cancelled", async () => {
    const { store, batch } = scene();
    batch.set(1, { state: "away" });
    batch.set(1, { state: "busy" });
    batch.replace({ 3: { state: "online" } });
    await vi.advanceTimersByTimeAsync(APPLY_INTERVAL_MS);
    expect(store.get().presence).toEqual({ 3: { state: "online" } });
    batch.set(3, { state: "away" });
    batch.set(3, { state: "busy" });
    batch.cancel();
    await vi.advanceTimersByTimeAsync(APPLY_INTERVAL_MS);
    expect(store.get().presence).toEqual({ 3: { state: "away" } });
  });
});
