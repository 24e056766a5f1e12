/** Where a link starts in message text; message text is split around its matches. */
export const URL_PATTERN = /https?:\/\/\S+|www\.[^\s<]+/gi;

const TRAILING_PUNCTUATION = `)],.!?:;"'`;

/** Moves closing punctuation off the end of a link, to be shown after it as plain text. */
export function splitLinkToken(token: string): { url: string; trailing: string } {
  let end = token.length;
  while (end > 0 && TRAILING_PUNCTUATION.includes(token[end - 1])) end--;
  return { url: token.slice(0, end), trailing: token.slice(end) };
}

/**
 * The address a link opens, or "" when the text is no link. The scheme is lower-cased because the
 * native opener accepts only lower-case schemes, and every text shown as a link must open.
 */
export function normalizeUrl(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const scheme = /^https?:\/\//i.exec(trimmed);
  if (scheme) return scheme[0].toLowerCase() + trimmed.slice(scheme[0].length);
  if (/^www\./i.test(trimmed)) return `https://${trimmed}`;
  return "";
}
