import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../panels/testing/deferred";
import { createRefreshScheduler } from "./refreshScheduler";

afterEach(() => void vi.useRealTimers());

describe("scheduled refreshes", () => {
  it("turns a burst into one refresh, and a request during it into exactly one more", async () => {
    vi.useFakeTimers();
    const started: number[] = [];
    const runs: ReturnType<typeof deferred<void>>[] = [];
    const t0 = Date.now();
    const scheduler = createRefreshScheduler(() => {
      started.push(Date.now() - t0);
      runs.push(deferred<void>());
      return runs.at(-1)!.promise;
    });

    for (let i = 0; i < 3; i++) {
      scheduler.schedule();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(started).toEqual([250]);
    scheduler.schedule();
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(1000);
    expect(started).toEqual([250]);
    runs[0].reject(new Error("down"));
    await vi.advanceTimersByTimeAsync(249);
    expect(started).toEqual([250]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual([250, 1550]);
    runs[1].resolve();
    await vi.advanceTimersByTimeAsync(5000);
    expect(started).toEqual([250, 1550]);
  });

  it("forgets its timer and its queue when cancelled", async () => {
    vi.useFakeTimers();
    const refresh = vi.fn(() => new Promise<void>(() => {}));
    const scheduler = createRefreshScheduler(refresh);
    scheduler.schedule();
    scheduler.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(refresh).not.toHaveBeenCalled();
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(250);
    scheduler.schedule();
    scheduler.cancel();
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(250);
    expect(refresh).toHaveBeenCalledTimes(2);
  });
});
