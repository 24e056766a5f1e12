import { describe, expect, it } from "vitest";
import { applyEmoticons, EMOTICON_RULES, TOP100_POPULAR_EMOJIS } from "./emoticons";

describe("emoticons", () => {
  it.each([
    [":)", "😀"],
    [":-)", "😀"],
    [";-)", "😉"],
    [":d and :-D", "😄 and 😄"],
    [":p :O :|", "😛 😮 😐"],
    [":s", "\u{1F635}\u200D\u{1F4AB}"],
    [":/ :-\\", "😕 🫤"],
    [":'( :-( :*", "😢 🙁 😘"],
    ["(y)", "👍"],
    ["(Y)", "(Y)"],
    [":'d", "😂"],
    ["X_X o_O", "😵 👀"],
    ["B-) b)", "😎 b)"],
    ["** *-*", "🤩 🤩"],
    ["<3", "\u2764\uFE0F"],
    // Earlier rules take the text of these before their own rule is reached.
    ["O:) 3:) >:(", "O😀 3😀 >🙁"],
  ])("turns %j into %j", (typed, shown) => {
    expect(applyEmoticons(typed)).toBe(shown);
  });

  it.each([
    ["https://a.b/c:)", "https://a.b/c:)"],
    ["www.x.y:D", "www.x.y:D"],
    ["HTTP://A.B/:P", "HTTP://A.B/:P"],
    ["http:/x/:/", "http:/x/:/"],
    ["https://x :)", "https://x 😀"],
    ["see https://x/:)<b>:)", "see https://x/:)<b>😀"],
    ["mail x_x@mail.com :)", "mail x_x@mail.com 😀"],
    [":) www.a.b/:p :) me@x.io", "😀 www.a.b/:p 😀 me@x.io"],
  ])("leaves links and addresses in %j alone", (typed, shown) => {
    expect(applyEmoticons(typed)).toBe(shown);
  });

  it("gives the same result on repeated calls despite global matchers", () => {
    expect([applyEmoticons(":) www.a.b"), applyEmoticons(":) www.a.b")]).toEqual(["😀 www.a.b", "😀 www.a.b"]);
  });

  it("offers 23 rules and 100 popular emoji", () => {
    expect(EMOTICON_RULES.map((rule) => rule.pattern)).toHaveLength(23);
    expect(new Set(TOP100_POPULAR_EMOJIS).size).toBe(100);
  });
});
