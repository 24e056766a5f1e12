interface Pending {
  task: () => unknown;
  resolve: (value: never) => void;
  reject: (reason: unknown) => void;
}

/** A runner that keeps at most `n` asynchronous tasks running; the rest wait first-in, first-out. */
export function pLimit(n: number) {
  const limit = Math.max(1, Math.floor(n) || 1);
  const queue: Pending[] = [];
  let running = 0;

  const start = (pending: Pending) => {
    running += 1;
    queueMicrotask(async () => {
      let failed = false;
      let outcome: unknown;
      try {
        outcome = await pending.task();
      } catch (error) {
        failed = true;
        outcome = error;
      }
      running -= 1;
      if (failed) pending.reject(outcome);
      else pending.resolve(outcome as never);
      const next = queue.shift();
      if (next) start(next);
    });
  };

  return <T>(task: () => T | PromiseLike<T>): Promise<Awaited<T>> =>
    new Promise<Awaited<T>>((resolve, reject) => {
      const pending: Pending = { task, resolve: resolve as (value: never) => void, reject };
      if (running < limit) start(pending);
      else queue.push(pending);
    });
}
