import { describe, expect, it } from "vitest";
import { linkifyText, type TextPart } from "./linkify";

const text = (t: string): TextPart => ({ kind: "text", text: t });
const link = (t: string, href: string): TextPart => ({ kind: "link", text: t, href });

describe("linkifyText", () => {
  it.each<[string, string, TextPart[]]>([
    ["plain text with an emoticon", "hi :)", [text("hi 😀")]],
    ["empty", "", []],
    [
      "a link followed by ).",
      "(see https://example.com/a).",
      [text("(see "), link("https://example.com/a", "https://example.com/a"), text(").")],
    ],
    ["an emoticon inside a link stays", "https://x.io/:)/y ok :)", [link("https://x.io/:)/y", "https://x.io/:)/y"), text(" ok 😀")]],
    ["www. in capitals", "WWW.Example.com", [link("WWW.Example.com", "https://WWW.Example.com")]],
    ["an upper-case scheme opens lower-cased", "HTTPS://Example.com", [link("HTTPS://Example.com", "https://Example.com")]],
    ["ftp is no link", "ftp://example.com", [text("ftp😕/example.com")]],
    ["www. and a dot is plain text, unchanged", "www.. :)", [text("www.."), text(" 😀")]],
    [
      "two links",
      "a http://x.io, www.y.io!",
      [text("a "), link("http://x.io", "http://x.io"), text(","), text(" "), link("www.y.io", "https://www.y.io"), text("!")],
    ],
  ])("%s", (_, input, parts) => {
    expect(linkifyText(input)).toEqual(parts);
  });
});
