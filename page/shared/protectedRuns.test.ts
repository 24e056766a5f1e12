import { describe, expect, it } from "vitest";
import { protectedRuns } from "./protectedRuns";

// What the runs are defined as; the scanner must find exactly its matches.
const PATTERN = /https?:\/\/?[^\s<]*|www\.[^\s<]+|[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}/gi;
const byPattern = (text: string) => Array.from(text.matchAll(PATTERN), (m) => ({ start: m.index, end: m.index + m[0].length }));
const shown = (text: string) => protectedRuns(text).map((run) => text.slice(run.start, run.end));

describe("protectedRuns", () => {
  it.each([
    ["see https://a.b/c:) and HTTP:/x", ["https://a.b/c:)", "HTTP:/x"]],
    ["www. WWW.a<b www.x", ["WWW.a", "www.x"]],
    ["mail X_x@Mail.Com, or a@b.cd.e1 or a@b.c", ["X_x@Mail.Com", "a@b.cd"]],
    ["a@b.cd3x@y.zz", ["a@b.cd", "3x@y.zz"]],
    ["httpx://no https:x", []],
    ["no@address. @x.io a@.io a@..io", ["a@..io"]],
  ])("finds the runs of %j", (text, runs) => {
    expect(shown(text)).toEqual(runs);
    expect(protectedRuns(text)).toEqual(byPattern(text));
  });

  it("agrees with the pattern on random texts made of the characters that matter", () => {
    const alphabet = ["a", "Z", "3", "h", "t", "p", "s", "w", "W", ".", ":", "/", "@", "_", "-", "%", "+", "<", " ", "\u00a0", "é", "\n"];
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const words = ["http", "https", "://", ":/", "www.", "@", ".io", "x_x"];
    for (let n = 0; n < 5000; n++) {
      let text = "";
      const length = Math.floor(random() * 30);
      for (let i = 0; i < length; i++) {
        text += random() < 0.2 ? words[Math.floor(random() * words.length)] : alphabet[Math.floor(random() * alphabet.length)];
      }
      expect(protectedRuns(text), JSON.stringify(text)).toEqual(byPattern(text));
    }
  });
});
