process.env.TZ = "Europe/Copenhagen";

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatDayKey, formatFullTimestamp, formatMessageTime, startOfTodayTs } from "./chatTime";

// 3 December 2026, 14:05:09 in Copenhagen (UTC+1).
const NOW = Date.UTC(2026, 11, 3, 13, 5, 9);
const MIDNIGHT = Date.UTC(2026, 11, 2, 23, 0, 0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe("message times", () => {
  it("start the day at local midnight", () => {
    expect(startOfTodayTs()).toBe(MIDNIGHT);
  });

  it.each([
    ["no time", 0, "", ""],
    ["not a time", Number.NaN, "", ""],
    ["out of range", 9e15, "", ""],
    ["now", NOW, "14:05", "03/12/2026 14:05:09"],
    ["exactly midnight", MIDNIGHT, "00:00", "03/12/2026 00:00:00"],
    ["1 ms before midnight", MIDNIGHT - 1, "02/12/2026 23:59", "02/12/2026 23:59:59"],
    ["tomorrow", NOW + 86_400_000, "14:05", "04/12/2026 14:05:09"],
    ["summer time, months ago", Date.UTC(2026, 6, 1, 22, 30, 0), "02/07/2026 00:30", "02/07/2026 00:30:00"],
  ])("%s", (_, ts, shown, full) => {
    expect(formatMessageTime(ts)).toBe(shown);
    expect(formatFullTimestamp(ts)).toBe(full);
  });
});

describe("a change of the system's time zone", () => {
  afterEach(() => {
    process.env.TZ = "Europe/Copenhagen";
  });

  it("shows in the times within a second", () => {
    expect(formatFullTimestamp(NOW)).toBe("03/12/2026 14:05:09");
    process.env.TZ = "America/New_York";
    vi.advanceTimersByTime(1000);
    expect(formatMessageTime(NOW)).toBe("08:05");
    expect(formatFullTimestamp(NOW)).toBe("03/12/2026 08:05:09");
  });
});

describe("day keys", () => {
  it.each([
    ["  2026-01-05 ", "05/01/2026"],
    ["2026-12-03", "03/12/2026"],
    ["yesterday", "yesterday"],
    [" 2026-1-5 ", "2026-1-5"],
    ["", ""],
  ])("%j gives %j", (key, shown) => {
    expect(formatDayKey(key)).toBe(shown);
  });
});
