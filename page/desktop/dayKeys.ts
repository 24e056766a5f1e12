// Day keys (YYYY-MM-DD) of local calendar dates, in the web view's time zone. No key is made from a
// time that cannot be a message's: such a time is filed under today, as an entry without a time is.
import { DAY_MS, isPlausibleTime } from "../shared";

const pad = (n: number) => String(n).padStart(2, "0");

function dayKeyOf(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The day of `ts`, or of `now` when `ts` is missing, 0 or not a plausible time of now. */
export function dateKeyFromTs(ts: number, now: number = Date.now()): string {
  return dayKeyOf(ts && isPlausibleTime(ts, now) ? ts : now);
}

// Time zones lie from 12 hours behind to 14 ahead of UTC: a message filed in another zone sits at most
// 26 hours away from its day here. Steps shorter than a day miss none of the days in between.
const ZONE_SPREAD_MS = 26 * 3600_000;
const ZONE_STEP_MS = 13 * 3600_000;

/** Every day `ts` may have been filed under, in this time zone or any other; the day here first. */
export function daysAround(ts: number, now: number = Date.now()): string[] {
  const here = dateKeyFromTs(ts, now);
  if (!ts || !isPlausibleTime(ts, now)) return [here];
  const days = new Set([here]);
  // The shifted times are only probes of other zones' calendars: no plausibility check, since a message
  // of now, shifted a zone ahead, lies beyond what a clock of now may say.
  for (let offset = -ZONE_SPREAD_MS; offset <= ZONE_SPREAD_MS; offset += ZONE_STEP_MS) days.add(dayKeyOf(ts + offset));
  return [...days];
}

// A message's time may be up to a day ahead, and the zone it was filed in up to the whole spread ahead of
// this one: a later day than that no clock of now can have made.
const FURTHEST_DAY_AHEAD_MS = DAY_MS + ZONE_SPREAD_MS;

/** Whether a stored day is later than any day a message of now can have been filed under, in any time zone. */
export function isBeyondAnyClock(day: string, now: number = Date.now()): boolean {
  const furthest = now + FURTHEST_DAY_AHEAD_MS;
  return day > dayKeyOf(furthest);
}

/** Local midnight of today, in ms. */
export function startOfTodayTs(): number {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** The trimmed text when it has the form of a day key, else null. */
export function validDayKey(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const day = value.trim();
  return /^\d{4}-\d{2}-\d{2}$/.test(day) ? day : null;
}
