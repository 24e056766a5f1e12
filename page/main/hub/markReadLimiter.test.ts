import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMarkReadLimiter } from "./markReadLimiter";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the server's mark-read limit", () => {
  it("makes a held-back call once the second is over, and one for a whole burst", async () => {
    const calls: Array<[number, number]> = [];
    const markRead = createMarkReadLimiter(async (buddy) => void calls.push([buddy, Date.now()]));
    const start = Date.now();
    await markRead(7);
    await vi.advanceTimersByTimeAsync(300);
    await markRead(7);
    await markRead(7);
    await markRead(9); // another buddy has a limit of its own
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls).toEqual([
      [7, start],
      [9, start + 300],
      [7, start + 1000],
    ]);
  });

  it("never runs two at a time: a call during a slow one follows it", async () => {
    let finish = () => {};
    const markAsRead = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const markRead = createMarkReadLimiter(markAsRead);
    void markRead(7);
    await vi.advanceTimersByTimeAsync(1500);
    void markRead(7);
    await vi.advanceTimersByTimeAsync(3000);
    expect(markAsRead).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(1000);
    expect(markAsRead).toHaveBeenCalledTimes(2);
  });
});
