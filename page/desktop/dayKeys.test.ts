// A message filed under its day in one time zone is found from any other, at every hour of the day:
// the duplicate checks look for it only under the days `daysAround` names.
import { afterEach, describe, expect, it } from "vitest";
import { dateKeyFromTs, daysAround } from "./dayKeys";

const ZONES = ["Etc/GMT-14", "Pacific/Chatham", "Etc/GMT-12", "Asia/Kolkata", "UTC", "America/St_Johns", "Etc/GMT+10", "Etc/GMT+12"];
const HOUR = 3600_000;

function inZone<T>(zone: string, work: () => T): T {
  process.env.TZ = zone;
  return work();
}

describe("the days a message may be filed under", () => {
  afterEach(() => {
    delete process.env.TZ;
  });

  it("include the day any other zone filed it under, for a message of just now at every half hour of a day", () => {
    const missed: string[] = [];
    for (let step = 0; step < 48; step++) {
      // The message has just come: its time is the clock's, as for a message received now.
      const ts = Date.UTC(2026, 11, 17) + step * HOUR / 2;
      for (const filedIn of ZONES) {
        const filed = inZone(filedIn, () => dateKeyFromTs(ts, ts));
        for (const lookedFrom of ZONES) {
          const days = inZone(lookedFrom, () => daysAround(ts, ts));
          if (!days.includes(filed)) missed.push(`${new Date(ts).toISOString()} filed in ${filedIn} as ${filed}, looked for from ${lookedFrom} in ${days}`);
        }
      }
    }
    expect(missed).toEqual([]);
  });

  it("name the day here first, and only today for a time that cannot be a message's", () => {
    const now = Date.UTC(2026, 11, 17, 12);
    inZone("Etc/GMT+10", () => {
      expect(daysAround(now, now)[0]).toBe("2026-12-17");
      expect(daysAround(now + 3 * 24 * HOUR, now)).toEqual(["2026-12-17"]);
      expect(daysAround(0, now)).toEqual(["2026-12-17"]);
    });
  });
});
