import { describe, expect, it } from "vitest";
import { SHOWN_LIMIT, shownText } from "./shownText";

describe("shownText", () => {
  it.each([
    ["a text within the limit stays whole", "abcde", 5, "abcde"],
    ["a longer one is cut and marked", "abcdef", 5, "abcde…"],
    ["a cut never splits a surrogate pair", "abcd😀x", 5, "abcd…"],
    ["a pair that fits before the cut stays", "abc😀x", 5, "abc😀…"],
  ])("%s", (_, text, limit, shown) => {
    expect(shownText(text, limit)).toBe(shown);
  });

  it("leaves whole the longest texts olva-server carries", () => {
    const body = "😀".repeat(10_000);
    const note = "é".repeat(250); // 500 bytes
    const name = "😀".repeat(100);
    expect(shownText(body, SHOWN_LIMIT.body)).toBe(body);
    expect(shownText(note, SHOWN_LIMIT.note)).toBe(note);
    expect(shownText(name, SHOWN_LIMIT.name)).toBe(name);
  });
});
