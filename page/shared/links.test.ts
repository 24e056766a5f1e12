import { describe, expect, it } from "vitest";
import { normalizeUrl, splitLinkToken, URL_PATTERN } from "./links";

describe("links", () => {
  it("finds links in message text", () => {
    const text = "see https://a.b/x), WWW.c.d<tag> and ftp://e";
    expect(text.match(URL_PATTERN)).toEqual(["https://a.b/x),", "WWW.c.d"]);
    expect(text.split(URL_PATTERN)).toEqual(["see ", " ", "<tag> and ftp://e"]);
  });

  it.each([
    ["https://a.b/x).", "https://a.b/x", ")."],
    ["https://en.wiki/Foo_(bar)", "https://en.wiki/Foo_(bar", ")"],
    ["www.a.b?!\"'", "www.a.b", "?!\"'"],
    ["https://a.b/", "https://a.b/", ""],
    ["...", "", "..."],
    ["", "", ""],
  ])("splits %j into the link %j and %j", (token, url, trailing) => {
    expect(splitLinkToken(token)).toEqual({ url, trailing });
  });

  it.each([
    ["  https://a.b/C ", "https://a.b/C"],
    ["HTTP://A.b/Path", "http://A.b/Path"],
    ["HttpS://a.b", "https://a.b"],
    ["WWW.X.com", "https://WWW.X.com"],
    ["ftp://x", ""],
    ["javascript:alert(1)", ""],
    ["   ", ""],
  ])("normalises %j to %j", (text, url) => {
    expect(normalizeUrl(text)).toBe(url);
  });
});
