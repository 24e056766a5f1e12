// Message text as plain runs and links. Links are shown as written and open the address in the
// desktop's browser through the main window; they never navigate this web view.
import { URL_PATTERN, applyEmoticons, normalizeUrl, splitLinkToken } from "../shared";

export type TextPart = { kind: "text"; text: string } | { kind: "link"; text: string; href: string };

export function linkifyText(text: string): TextPart[] {
  const parts: TextPart[] = [];
  const plain = (run: string) => {
    if (run !== "") parts.push({ kind: "text", text: applyEmoticons(run) });
  };
  let at = 0;
  for (const match of text.matchAll(new RegExp(URL_PATTERN.source, URL_PATTERN.flags))) {
    const token = match[0];
    const start = match.index ?? 0;
    plain(text.slice(at, start));
    at = start + token.length;
    const { url, trailing } = splitLinkToken(token);
    const href = normalizeUrl(url);
    if (href === "") {
      parts.push({ kind: "text", text: token });
      continue;
    }
    parts.push({ kind: "link", text: url, href });
    // Kept as typed: no emoticons in the punctuation after a link.
    if (trailing !== "") parts.push({ kind: "text", text: trailing });
  }
  plain(text.slice(at));
  return parts;
}
