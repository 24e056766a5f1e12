// The server's order among lines of one second. Server times have whole seconds, so a sort by time
// cannot tell the lines of one second apart: a page from the server (a contiguous stretch of the
// conversation, in its order) can.

export interface OrderedLine {
  id: string;
  ts?: number;
}

/**
 * `list`, sorted by time, with the lines of one second that the incoming page holds put in the page's
 * order, whichever of them were there before. A line of the page's first second that the page does not
 * hold is older than the page's lines of that second, and one of its last second newer: those go before
 * or after them, however the pages came. Elsewhere (a page within one second) the other lines keep
 * their places. `counts` says which of the page's lines have a server time (lines the window makes do
 * not mark the page's span). Changes `list` in place and gives it back.
 */
export function tiesInOrderOf<T extends OrderedLine>(list: T[], incoming: readonly T[], counts: (line: T) => boolean): T[] {
  const times = incoming.filter(counts).map((m) => m.ts || 0);
  if (times.length === 0) return list;
  const [oldest, newest] = [Math.min(...times), Math.max(...times)];
  const rank = new Map(incoming.map((m, i) => [m.id, i]));
  for (let start = 0; start < list.length; ) {
    const ts = list[start]!.ts || 0;
    let end = start + 1;
    while (end < list.length && (list[end]!.ts || 0) === ts) end++;
    const run = list.slice(start, end);
    const held = run.filter((m) => rank.has(m.id)).sort((a, b) => rank.get(a.id)! - rank.get(b.id)!);
    const other = run.filter((m) => !rank.has(m.id));
    if (held.length > 0 && other.length > 0 && oldest < newest && (ts === oldest || ts === newest)) {
      list.splice(start, run.length, ...(ts === oldest ? [...other, ...held] : [...held, ...other]));
    } else if (held.length > 1) {
      let n = 0;
      for (let i = start; i < end; i++) if (rank.has(list[i]!.id)) list[i] = held[n++]!;
    }
    start = end;
  }
  return list;
}
