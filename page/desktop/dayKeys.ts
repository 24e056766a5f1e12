// Day keys (YYYY-MM-DD) of local calendar dates, in the web view's time zone.

const pad = (n: number) => String(n).padStart(2, "0");

export function dateKeyFromTs(ts: number): string {
  const d = new Date(ts);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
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
