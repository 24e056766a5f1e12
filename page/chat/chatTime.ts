// Times beside messages and in tooltips. The clock follows the system's default locale (not the
// interface language); the date is always the British short form DD/MM/YYYY.

// A formatter keeps the time zone it was made in, and making one costs a fraction of a millisecond,
// which a list of a thousand lines pays twice per line. So the two are kept, and made again when the
// system's time zone has changed; the zone is looked at no more than once a second.
const ZONE_CHECK_MS = 1000;
let clocks: { zone: string; checkedAt: number; plain?: Intl.DateTimeFormat; withSeconds?: Intl.DateTimeFormat } | null = null;

function clock(withSeconds: boolean): Intl.DateTimeFormat {
  const now = Date.now();
  if (!clocks || Math.abs(now - clocks.checkedAt) >= ZONE_CHECK_MS) {
    const zone = new Intl.DateTimeFormat().resolvedOptions().timeZone;
    clocks = clocks?.zone === zone ? { ...clocks, checkedAt: now } : { zone, checkedAt: now };
  }
  const key = withSeconds ? "withSeconds" : "plain";
  return (clocks[key] ??= new Intl.DateTimeFormat(undefined, {
    hour: "2-digit",
    minute: "2-digit",
    ...(withSeconds ? { second: "2-digit" } : {}),
    hourCycle: "h23",
  }));
}

const pad = (n: number) => String(n).padStart(2, "0");

function shortDate(date: Date): string {
  if (Number.isNaN(date.getTime())) throw new RangeError("Invalid time value");
  return `${pad(date.getDate())}/${pad(date.getMonth() + 1)}/${String(date.getFullYear()).padStart(4, "0")}`;
}

/** Local midnight of the current day, in ms since the epoch. */
export function startOfTodayTs(): number {
  const today = new Date();
  today.setHours(0, 0, 0, 0);
  return today.getTime();
}

function format(ts: number | undefined, render: (date: Date) => string): string {
  if (!ts) return "";
  try {
    return render(new Date(ts));
  } catch {
    return "";
  }
}

/** HH:MM from local midnight today on (the future included); before that "DD/MM/YYYY HH:MM". */
export function formatMessageTime(ts: number | undefined): string {
  return format(ts, (date) =>
    date.getTime() >= startOfTodayTs() ? clock(false).format(date) : `${shortDate(date)} ${clock(false).format(date)}`,
  );
}

/** "DD/MM/YYYY HH:MM:SS", the tooltip of messages and system lines. */
export function formatFullTimestamp(ts: number | undefined): string {
  return format(ts, (date) => `${shortDate(date)} ${clock(true).format(date)}`);
}

/** A YYYY-MM-DD key as DD/MM/YYYY; any other text comes back trimmed. */
export function formatDayKey(dayKey: string): string {
  const key = dayKey.trim();
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!parts) return key;
  return shortDate(new Date(Number(parts[1]), Number(parts[2]) - 1, Number(parts[3])));
}
