import { describe, expect, it } from "vitest";
import { pLimit } from "./pLimit";

/** A task whose settling the test decides. */
function deferred() {
  let settle!: { resolve: (value: string) => void; reject: (error: Error) => void };
  const promise = new Promise<string>((resolve, reject) => {
    settle = { resolve, reject };
  });
  return { promise, ...settle };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("pLimit", () => {
  it.each([
    [0, 1],
    [1.9, 1],
    [-3, 1],
    [Number.NaN, 1],
    [2.5, 2],
    [6, 6],
  ])("with n = %s runs %s task(s) at once", async (n, allowed) => {
    const limit = pLimit(n);
    const tasks = Array.from({ length: 8 }, () => deferred());
    const started: number[] = [];
    tasks.forEach((task, index) => void limit(() => (started.push(index), task.promise)));
    await flush();
    expect(started).toEqual([...Array(allowed).keys()]);
  });

  it("starts queued tasks first in, first out as running ones settle, whatever their outcome", async () => {
    const limit = pLimit(6);
    const tasks = Array.from({ length: 10 }, () => deferred());
    const started: number[] = [];
    const outcomes = tasks.map((task, index) =>
      limit(() => {
        started.push(index);
        return task.promise;
      }).then(
        (value) => `ok ${value}`,
        (error: Error) => `failed ${error.message}`,
      ),
    );
    await flush();
    expect(started).toEqual([0, 1, 2, 3, 4, 5]);
    tasks[3].reject(new Error("boom"));
    await flush();
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6]);
    tasks[0].resolve("a");
    tasks[5].resolve("b");
    await flush();
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    tasks.forEach((task, index) => task.resolve(String(index)));
    expect(await Promise.all(outcomes)).toEqual([
      "ok a", "ok 1", "ok 2", "failed boom", "ok 4", "ok b", "ok 6", "ok 7", "ok 8", "ok 9",
    ]);
    expect(started).toHaveLength(10);
  });

  it("never calls a task inside the runner call, and passes a thrown error to that task only", async () => {
    const limit = pLimit(1);
    let called = false;
    const first = limit(() => {
      called = true;
      throw new Error("sync throw");
    });
    expect(called).toBe(false);
    const second = limit(() => 42);
    await expect(first).rejects.toThrow("sync throw");
    await expect(second).resolves.toBe(42);
  });
});
