import { describe, expect, it, vi } from "vitest";
import type { Attachment } from "../shared/types";
import {
  cachedMessageId,
  dividerId,
  historyEntryId,
  mergeMessages,
  messageDedupKey,
  newClientMsgId,
  nudgeLineId,
  receivedMessageId,
  type ChatMessage,
} from "./chatModel";

const line = (id: string, ts: number, body = id, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  from: "buddy",
  body,
  ts,
  ...extra,
});
const att = (a: Partial<Attachment>): Attachment => ({ id: "", sha256: "", mime: "image/png", filename: "", ...a });
const ids = (list: ChatMessage[]) => list.map((m) => m.id);

describe("ids the window makes", () => {
  it.each([
    [historyEntryId(7, 1700), "h:7:1700"],
    [historyEntryId(7, undefined), "h:7:0"],
    [receivedMessageId(7, 1700), "in:7:1700"],
    [cachedMessageId(7, 1700, "hi"), "cached:7:1700:hi"],
    [cachedMessageId(7, 0, "x".repeat(40)), `cached:7:0:${"x".repeat(32)}`],
    // 32 UTF-16 code units: the emoji's surrogate pair is cut in half.
    [cachedMessageId(7, 5, `${"a".repeat(31)}😀`), `cached:7:5:${"a".repeat(31)}\ud83d`],
    [dividerId(7, 1700), "sys:history:divider:7:1700"],
    [nudgeLineId("in", 7, 1700), "sys:nudge:in:7:1700"],
    [nudgeLineId("out", 7, 1700), "sys:nudge:out:7:1700"],
  ])("%s", (made, expected) => {
    expect(made).toBe(expected);
  });

  it("client message ids are UUIDs, or c_<ms>_<hex> without a UUID source", () => {
    expect(newClientMsgId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    vi.stubGlobal("crypto", {});
    vi.spyOn(Date, "now").mockReturnValue(1234);
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    try {
      expect(newClientMsgId()).toBe("c_1234_8");
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });
});

describe("content keys", () => {
  it("join sender, time, body and system line, without the attachments a cached copy lacks", () => {
    expect(messageDedupKey({ id: "x", from: "me", body: "hi", ts: 5, attachments: [att({ id: "a" })] })).toBe("me::5::hi::::::");
    expect(messageDedupKey({ id: "x", from: "buddy", body: "", ts: 5, attachments: [att({ id: "a" })] })).toBe(
      "buddy::5::[attachment]::::::",
    );
    expect(
      messageDedupKey({ id: "d", from: "system", body: "", ts: 0, system: { kind: "historyDivider", dayKey: "2026-01-05" } }),
    ).toBe("system::0::::historyDivider::::2026-01-05");
  });
});

describe("mergeMessages", () => {
  const present = [line("a", 10), line("b", 20)];
  const image = [att({ id: "img" })];
  const cached = (ts: number, body: string) => line(cachedMessageId(7, ts, body), ts, body);

  // Each case: the lines present, the incoming batch, the mode, and the ids then shown (with their bodies
  // where a local copy gives way). Server ids are plain words here.
  it.each<[string, ChatMessage[], ChatMessage[], "append" | "prepend", string[]]>([
    ["new lines in time order", present, [line("c", 15), line("d", 30)], "append", ["a", "c", "b", "d"]],
    ["a known id with other content", present, [line("a", 99, "changed")], "append", ["a", "b"]],
    ["equal time, appended after", present, [line("c", 20)], "append", ["a", "b", "c"]],
    ["equal time, prepended before", present, [line("c", 20)], "prepend", ["a", "c", "b"]],
    // A server page gives the order within a second, also for lines shown before it came.
    ["a page of one second around shown lines", [line("m2", 20), line("m4", 20)], [line("m1", 20), line("m2", 20), line("m3", 20), line("m4", 20), line("m5", 20)], "prepend", ["m1", "m2", "m3", "m4", "m5"]],
    ["a page's order leaves the other lines of its second in place", [line("x", 20), line("m3", 20), line("m1", 20)], [line("m1", 20), line("m3", 20)], "prepend", ["x", "m1", "m3"]],
    // A page is a stretch of the server's conversation: a shown line of the page's first second that it
    // lacks is older than the page's lines of that second, one of its last second newer, whichever came first.
    ["a newer page after older lines of its first second", [line("o1", 20), line("o2", 20)], [line("n1", 20), line("n2", 20), line("n3", 30)], "prepend", ["o1", "o2", "n1", "n2", "n3"]],
    ["an older page after newer lines of its last second", [line("n1", 20), line("n2", 20)], [line("o0", 10), line("o1", 20), line("o2", 20)], "append", ["o0", "o1", "o2", "n1", "n2"]],
    ["a missing time sorts first", present, [line("c", undefined as unknown as number)], "append", ["c", "a", "b"]],
    // Two messages with server ids are two lines, whatever they say.
    ["two equal server lines of one second, one batch", [], [line("m1", 1000, "ok"), line("m2", 1000, "ok")], "prepend", ["m1", "m2"]],
    ["an equal server line after a shown one", [line("m1", 1000, "ok")], [line("m2", 1000, "ok")], "append", ["m1", "m2"]],
    ["a server line whose content a stored one has", present, [line("h2", 10, "a")], "append", ["a", "h2", "b"]],
    // A local copy gives way to the server copy of the same message, and is dropped when that is shown.
    ["the history copy of a cached text", [cached(1000, "hi")], [line("m1", 1000, "hi")], "prepend", ["m1"]],
    ["a cached text after its history copy", [line("m1", 1000, "hi")], [cached(1000, "hi")], "append", ["m1"]],
    ["the stored copy of a cached picture", [cached(1000, "[attachment]")], [line("m1", 1000, "", { attachments: image })], "prepend", ["m1"]],
    ["a cached picture after its stored copy", [line("m1", 1000, "", { attachments: image })], [cached(1000, "[attachment]")], "append", ["m1"]],
    ["the stored copy of a cached text with a picture", [cached(1000, "look")], [line("m1", 1000, "look", { attachments: image })], "prepend", ["m1"]],
    ["one cached line for two equal server lines", [cached(1000, "ok")], [line("m1", 1000, "ok"), line("m2", 1000, "ok")], "prepend", ["m1", "m2"]],
    ["a line stored without id and its server copy", [line("h:7:1000", 1000, "hi")], [line("m1", 1000, "hi")], "prepend", ["m1"]],
    ["a received line without id and its server copy", [line("in:7:1000", 1000, "hi")], [line("m1", 1000, "hi")], "prepend", ["m1"]],
    ["a cached line of another time stays", [cached(2000, "hi")], [line("m1", 1000, "hi")], "prepend", ["m1", cachedMessageId(7, 2000, "hi")]],
    ["the same local line twice in one batch", present, [cached(30, "c"), line("h:7:30", 30, "c")], "append", ["a", "b", cachedMessageId(7, 30, "c")]],
  ])("%s", (_, before, incoming, mode, expected) => {
    const kept = structuredClone(before);
    expect(ids(mergeMessages(before, incoming, mode))).toEqual(expected);
    expect(before).toEqual(kept);
  });

  it("drops a second divider of the same day although its day key differs", () => {
    const divider = (dayKey: string): ChatMessage => ({
      id: dividerId(7, 100),
      from: "system",
      body: "",
      ts: 100,
      system: { kind: "historyDivider", dayKey },
    });
    const merged = mergeMessages([divider("2026-01-04")], [divider("2026-01-05")], "prepend");
    expect(merged.map((m) => m.system?.dayKey)).toEqual(["2026-01-04"]);
  });
});
