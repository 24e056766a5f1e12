// The machine's load while a benchmark runs: other work on a shared machine moves memory and time
// figures, so each figure states the load it was taken under.
import fs from "node:fs";

/** The one-minute load average. */
export const loadNow = () => Number(fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0]);

/** Reads the load every `everyMs` until stopped; stop() gives { start, mean, max } of what it read, the same on every call. */
export function watchLoad(everyMs = 10000) {
  const seen = [loadNow()];
  const timer = setInterval(() => seen.push(loadNow()), everyMs);
  let summary = null;
  return {
    stop() {
      if (!summary) {
        clearInterval(timer);
        seen.push(loadNow());
        summary = { start: seen[0], mean: seen.reduce((s, v) => s + v, 0) / seen.length, max: Math.max(...seen) };
      }
      return summary;
    },
  };
}

/** "load 1.2 (mean 2.3, highest 4.0)" */
export const loadText = ({ start, mean, max }) => `load ${start.toFixed(1)} at the start (mean ${mean.toFixed(1)}, highest ${max.toFixed(1)})`;
