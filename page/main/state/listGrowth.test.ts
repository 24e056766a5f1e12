import { expect, it, vi } from "vitest";
import { watchListGrowth } from "./listGrowth";
import { createMainStore, initialMainState } from "./mainState";

const buddy = (userId: number) => ({ userId, imId: String(userId), displayName: `B${userId}` });

it("asks for attention when either list grows, not when it shrinks or keeps its length", () => {
  const store = createMainStore(initialMainState("en"));
  const requestAttention = vi.fn();
  const stop = watchListGrowth(store, requestAttention);
  store.set({ buddies: [buddy(1), buddy(2)], pending: [buddy(3)] });
  store.set({ buddies: [buddy(4), buddy(5)] });
  store.set({ pending: [] });
  store.set({ query: "x" });
  store.set({ pending: [buddy(6)] });
  store.set({ buddies: [buddy(1)] });
  store.set({ buddies: [buddy(1), buddy(2)] });
  expect(requestAttention).toHaveBeenCalledTimes(3);
  stop();
  store.set({ pending: [buddy(6), buddy(7)] });
  expect(requestAttention).toHaveBeenCalledTimes(3);
});
