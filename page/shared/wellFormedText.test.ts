import { describe, expect, it } from "vitest";
import { wellFormedText } from "./wellFormedText";

describe("wellFormedText", () => {
  it.each([
    ["a lone high surrogate", "a\uD800b", "a\uFFFDb"],
    ["a lone low surrogate at the end", "a\uDFFF", "a\uFFFD"],
    ["a pair in the wrong order", "\uDC00\uD83D", "\uFFFD\uFFFD"],
    ["a high surrogate before another high one", "\uD83D\uD83D\uDE00", "\uFFFD\uD83D\uDE00"],
    ["a whole pair, kept", "🧨 ok", "🧨 ok"],
    ["plain text, kept", "<b>x</b>\u0000\u202E", "<b>x</b>\u0000\u202E"],
  ])("%s", (_, text, expected) => {
    expect(wellFormedText(text)).toBe(expected);
  });
});
