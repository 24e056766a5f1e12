import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTypingSignal } from "./typingSignal";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Runs changes at the given ms (and a stop, if any) and gives every signal sent as [ms, isTyping]. */
function timeline(keys: number[], stopAt?: number, until = 12_000): [number, boolean][] {
  const sent: [number, boolean][] = [];
  const start = Date.now();
  const signal = createTypingSignal((isTyping) => sent.push([Date.now() - start, isTyping]));
  const actions = [...keys.map((t) => [t, () => signal.change()] as const)];
  if (stopAt !== undefined) actions.push([stopAt, () => signal.stop()] as const);
  actions.sort((a, b) => a[0] - b[0]);
  let now = 0;
  for (const [t, act] of actions) {
    vi.advanceTimersByTime(t - now);
    now = t;
    act();
  }
  vi.advanceTimersByTime(until - now);
  return sent;
}

const every100ms = (from: number, to: number) => Array.from({ length: (to - from) / 100 + 1 }, (_, i) => from + i * 100);

describe("typing signal", () => {
  it.each<[string, number[], number | undefined, [number, boolean][]]>([
    ["one key", [0], undefined, [[0, true], [1200, false]]],
    ["keys 1 s apart keep one burst", [0, 1000, 2000], undefined, [[0, true], [2500, true], [3200, false]]],
    ["6 s of typing", every100ms(0, 6000), undefined, [[0, true], [2500, true], [5000, true], [7200, false]]],
    ["a stop ends the burst at once", [0, 500], 600, [[0, true], [600, false]]],
    ["a stop without typing sends nothing", [], 600, []],
    ["two bursts", [0, 3000], undefined, [[0, true], [1200, false], [3000, true], [4200, false]]],
  ])("%s", (_, keys, stopAt, expected) => {
    expect(timeline(keys, stopAt)).toEqual(expected);
  });
});
