import { describe, expect, it, vi } from "vitest";
import type { Attachment } from "../shared/types";
import {
  attachmentKey,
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
  it.each([
    [[], ""],
    [undefined, ""],
    [[att({ id: "b" }), att({ id: "a" })], "a|b"],
    [[att({ sha256: "s" }), att({ filename: "f.png" }), att({})], "f.png|s"],
    [[att({ id: "B" }), att({ id: "a" })], "B|a"],
  ])("attachments %j give %j", (list, key) => {
    expect(attachmentKey(list)).toBe(key);
  });

  it("join sender, time, body, system line and attachments", () => {
    expect(messageDedupKey({ id: "x", from: "me", body: "hi", ts: 5, attachments: [att({ id: "a" })] })).toBe(
      "me::5::hi::::::::a",
    );
    expect(
      messageDedupKey({ id: "d", from: "system", body: "", ts: 0, system: { kind: "historyDivider", dayKey: "2026-01-05" } }),
    ).toBe("system::0::::historyDivider::::2026-01-05::");
  });
});

describe("mergeMessages", () => {
  const present = [line("a", 10), line("b", 20)];

  it.each<[string, ChatMessage[], "append" | "prepend", string[]]>([
    ["new lines in time order", [line("c", 15), line("d", 30)], "append", ["a", "c", "b", "d"]],
    ["a known id with other content", [line("a", 99, "changed")], "append", ["a", "b"]],
    ["a new id with known content (cached and history copy)", [line("h:1:10", 10, "a")], "append", ["a", "b"]],
    ["the same line twice in one batch", [line("c", 30), line("c2", 30, "c")], "append", ["a", "b", "c"]],
    ["equal time, appended after", [line("c", 20)], "append", ["a", "b", "c"]],
    ["equal time, prepended before", [line("c", 20)], "prepend", ["a", "c", "b"]],
    ["a missing time sorts first", [line("c", undefined as unknown as number)], "append", ["c", "a", "b"]],
  ])("%s", (_, incoming, mode, expected) => {
    const before = structuredClone(present);
    expect(ids(mergeMessages(present, incoming, mode))).toEqual(expected);
    expect(present).toEqual(before);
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

  it("keeps messages whose attachments differ", () => {
    const withImage = line("y", 10, "a", { attachments: [att({ id: "img" })] });
    expect(ids(mergeMessages(present, [withImage]))).toEqual(["a", "y", "b"]);
  });
});
