// The stretches of a text that keep their characters as typed: links ("http://" or "https://", also
// with one slash only, up to the next white space or "<"), "www." addresses (at least one character
// after the dot, up to the same end) and e-mail addresses (letters, digits, "._%+-", then "@", then
// letters, digits, ".-", a dot and two or more letters), letter case ignored. They are the matches
// of /https?:\/\/?[^\s<]*|www\.[^\s<]+|[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}/gi, found in one pass:
// a backtracking engine retries the address part at every character of a long run of letters and so
// takes time growing with the square of its length, which froze every window for a long word.

export interface Run {
  start: number;
  end: number;
}

// Character classes by UTF-16 code unit; a position past the end gives NaN, which is in none of them.
const SPACE = /\s/;
const endsRun = (c: number) => c === 0x3c /* < */ || ((c <= 0x20 || c >= 0x80) && SPACE.test(String.fromCharCode(c)));
const isLetter = (c: number) => (c | 0x20) >= 0x61 && (c | 0x20) <= 0x7a;
const isDigit = (c: number) => c >= 0x30 && c <= 0x39;
const isDomain = (c: number) => isLetter(c) || isDigit(c) || c === 0x2e /* . */ || c === 0x2d; /* - */
const isLocal = (c: number) => isDomain(c) || c === 0x5f /* _ */ || c === 0x25 /* % */ || c === 0x2b; /* + */

const startsWithFolded = (text: string, i: number, word: string) => text.slice(i, i + word.length).toLowerCase() === word;

/** The first index from `i` on whose code unit `stops` accepts, else the text's length. */
function scan(text: string, i: number, stops: (c: number) => boolean): number {
  while (i < text.length && !stops(text.charCodeAt(i))) i++;
  return i;
}
const runEnd = (text: string, i: number) => scan(text, i, endsRun);

/** "http" or "https", ":/", an optional second "/", then the run: its end, or -1. */
function linkAt(text: string, i: number): number {
  if ((text.charCodeAt(i) | 0x20) !== 0x68 /* h */ || !startsWithFolded(text, i, "http")) return -1;
  let j = i + 4;
  if ((text.charCodeAt(j) | 0x20) === 0x73 /* s */) j++;
  if (text.charAt(j) !== ":" || text.charAt(j + 1) !== "/") return -1;
  return runEnd(text, j + 2);
}

/** "www." and at least one character of the run: its end, or -1. */
function wwwAt(text: string, i: number): number {
  if ((text.charCodeAt(i) | 0x20) !== 0x77 /* w */ || !startsWithFolded(text, i, "www.")) return -1;
  if (i + 4 >= text.length || endsRun(text.charCodeAt(i + 4))) return -1;
  return runEnd(text, i + 4);
}

/**
 * The domain after an "@" at `i - 1`: the longest stretch of domain characters up to its last dot
 * that two letters follow, then every letter after that dot. Its end, or -1.
 */
function domainEnd(text: string, i: number): number {
  const end = scan(text, i, (c) => !isDomain(c));
  for (let dot = end - 3; dot > i; dot--) {
    if (text.charAt(dot) !== "." || !isLetter(text.charCodeAt(dot + 1)) || !isLetter(text.charCodeAt(dot + 2))) continue;
    return scan(text, dot + 1, (c) => !isLetter(c));
  }
  return -1;
}

export function protectedRuns(text: string): Run[] {
  const runs: Run[] = [];
  // Every position of one run of address characters ends at the same place, before the same "@" and
  // its domain: each is worked out once per run.
  let localEnd = -1;
  let domain: number | undefined;
  let i = 0;
  while (i < text.length) {
    let end = linkAt(text, i);
    if (end < 0) end = wwwAt(text, i);
    if (end < 0 && isLocal(text.charCodeAt(i))) {
      if (i >= localEnd) [localEnd, domain] = [scan(text, i, (c) => !isLocal(c)), undefined];
      if (text.charAt(localEnd) === "@") end = domain ??= domainEnd(text, localEnd + 1);
    }
    if (end < 0) {
      i++;
      continue;
    }
    runs.push({ start: i, end });
    i = end;
  }
  return runs;
}
