import { describe, expect, it } from "vitest";
import { cachedLines, historyLines, receivedLine } from "./chatLines";
import { readAttachments } from "./payload";

const NOW = 5_000_000;
const MIDNIGHT = 4_000_000;
const names = { myName: "", buddyName: "" };

describe("cached messages", () => {
  it("become the buddy's lines; empty bodies are dropped, a missing time is now", () => {
    const lines = cachedLines(7, [{ body: "hi", ts: 100 }, { body: "", ts: 200 }, { body: "[attachment]" }, "junk"], NOW);
    expect(lines).toEqual([
      { id: "cached:7:100:hi", from: "buddy", body: "hi", ts: 100 },
      { id: "cached:7:0:[attachment]", from: "buddy", body: "[attachment]", ts: NOW },
    ]);
    expect(cachedLines(7, "not a list", NOW)).toEqual([]);
  });
});

describe("history pages", () => {
  const entry = { id: "m1", dir: "in", body: "hello", ts: 3_000_000 };

  it.each([
    ["a server page has no divider", { isFallback: false, dayKey: "2026-12-03" }, null],
    ["today's stored page: divider at midnight with today's day", { isFallback: true, dayKey: "2026-12-03" }, [MIDNIGHT, "2026-12-03"]],
    ["an earlier day's page: divider at the cut-off", { isFallback: true, dayKey: "2026-12-01", cutoffTs: 4_100_000 }, [4_100_000, "2026-12-01"]],
    ["a stored page without a day", { isFallback: true }, [MIDNIGHT, undefined]],
  ])("%s", (_, reply, divider) => {
    const lines = historyLines(7, { ...reply, messages: [entry] }, names, NOW, MIDNIGHT);
    const first = lines[0]!;
    if (divider === null) {
      expect(lines).toHaveLength(1);
      return;
    }
    expect(lines).toHaveLength(2);
    expect(first).toEqual({
      id: `sys:history:divider:7:${divider[0]}`,
      from: "system",
      body: "",
      ts: divider[0],
      system: divider[1] ? { kind: "historyDivider", dayKey: divider[1] } : { kind: "historyDivider" },
    });
  });

  it("gives no lines, and no divider, for an empty page", () => {
    expect(historyLines(7, { isFallback: true, messages: [] }, names, NOW, MIDNIGHT)).toEqual([]);
  });

  it("maps direction, missing ids and times, and stored nudges", () => {
    const lines = historyLines(
      7,
      {
        messages: [
          { dir: "out", body: "mine", ts: 10, attachments: [{ id: "a", mime: "image/png", filename: "p.png", sha256: "s" }] },
          { body: "no dir, no time" },
          { id: "n1", dir: "out", messageType: "nudge", ts: 20 },
          { id: "n2", dir: "in", messageType: "nudge", ts: 30 },
        ],
      },
      names,
      NOW,
      MIDNIGHT,
    );
    expect(lines).toEqual([
      { id: "h:7:10", from: "me", body: "mine", ts: 10, attachments: [{ id: "a", sha256: "s", mime: "image/png", filename: "p.png" }] },
      { id: "h:7:0", from: "buddy", body: "no dir, no time", ts: NOW, attachments: [] },
      { id: "n1", from: "system", body: "", ts: 20, system: { kind: "nudgeOut", name: "You" } },
      { id: "n2", from: "system", body: "", ts: 30, system: { kind: "nudgeIn", name: "Buddy" } },
    ]);
    const named = historyLines(7, { messages: [{ id: "n", messageType: "nudge", ts: 1 }] }, { myName: "Me", buddyName: "Bo" }, NOW, MIDNIGHT);
    expect(named[0]!.system).toEqual({ kind: "nudgeIn", name: "Bo" });
  });
});

describe("received messages", () => {
  it.each([
    ["with an id", { fromUserId: 7, body: "hi", ts: 10, msgId: "m9" }, { id: "m9", ts: 10 }],
    ["without an id", { fromUserId: 7, body: "hi", ts: 10, msgId: "" }, { id: "in:7:10", ts: 10 }],
    ["without a time", { fromUserId: 7, body: "hi" }, { id: `in:7:${NOW}`, ts: NOW }],
    ["attachments only", { fromUserId: 7, body: "", ts: 10, attachments: [{ id: "a" }] }, { id: "in:7:10", ts: 10 }],
  ])("%s", (_, payload, expected) => {
    expect(receivedLine(payload, NOW)).toMatchObject({ from: "buddy", ...expected });
  });

  it("without text or attachments is no line", () => {
    expect(receivedLine({ fromUserId: 7, body: "", attachments: [] }, NOW)).toBeNull();
  });
});

describe("attachments from payloads", () => {
  const sent = [{ id: "a", sha256: "s", mime: "image/png", filename: "p.png", localPath: "/etc/passwd", extra: 1 }];

  it("drop a local path unless it comes from the main window's own cache", () => {
    expect(readAttachments(sent)).toEqual([{ id: "a", sha256: "s", mime: "image/png", filename: "p.png" }]);
    expect(readAttachments(sent, { trustLocalPath: true })[0]!.localPath).toBe("/etc/passwd");
    expect(receivedLine({ fromUserId: 7, body: "x", ts: 1, attachments: sent }, NOW)!.attachments![0]).not.toHaveProperty("localPath");
    expect(historyLines(7, { messages: [{ id: "m", ts: 1, attachments: sent }] }, names, NOW, MIDNIGHT)[0]!.attachments![0]).not.toHaveProperty(
      "localPath",
    );
  });
});
