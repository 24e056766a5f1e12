/**
 * How much of one received text a window shows, in UTF-16 code units. Another server may send a body or
 * a note of megabytes, and laying that out stalls every window (they share one web process). The limits
 * lie well above what olva-server carries (bodies of 10,000 characters, notes of 500 bytes, names of 64
 * and group names of 100 characters, each character at most two code units), so nothing it sends is
 * cut; the whole text stays where it is stored.
 */
export const SHOWN_LIMIT = { body: 20_000, note: 2_000, name: 256 } as const;

/** The text, or its first `limit` code units (never half a surrogate pair) followed by "…". */
export function shownText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = /[\uD800-\uDBFF]/.test(text.charAt(limit - 1)) ? limit - 1 : limit;
  return `${text.slice(0, cut)}…`;
}
