// Times a server sends are Unix seconds. A time that cannot be a time of now (a faulty server sending
// milliseconds, a negative number, a clock far ahead) would file a message under a day that never
// comes and show it with a date in another century, so it is taken as the time of receipt instead.

export const DAY_MS = 24 * 3600 * 1000;
/** 2000-01-01 UTC: no message of this program is older. */
const EARLIEST_MS = Date.UTC(2000, 0, 1);

/** Whether `ms` can be the time of a message received now: from 2000 on, at most a day ahead of `now`. */
export function isPlausibleTime(ms: number, now: number = Date.now()): boolean {
  return Number.isFinite(ms) && ms >= EARLIEST_MS && ms <= now + DAY_MS;
}

/** A server time in Unix seconds as ms; `now` (the time of receipt) when it is 0, missing or not plausible. */
export function serverTimeMs(tsUnix: unknown, now: number = Date.now()): number {
  const ms = Number(tsUnix) * 1000;
  return tsUnix !== 0 && isPlausibleTime(ms, now) ? ms : now;
}
