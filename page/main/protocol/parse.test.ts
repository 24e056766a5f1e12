import { describe, expect, it } from "vitest";
import { frameTimeMs, parseFrame } from "./parse";

const text = (type: string, data: unknown) => JSON.stringify({ type, data });
const part = { userId: 5, name: "Eve", status: "pending", role: "member" };
const att = { id: "a1", sha256: "ab", mime: "image/png", filename: "x.png" };

describe("parseFrame", () => {
  it.each<[string, unknown, unknown]>([
    // the fields each kind reads, with their defaults
    ["STATE_SYNC", {}, { unread: null, groupUnread: null }],
    ["STATE_SYNC", { unread: { 0: 1, "-3": 2, word: 3, 7: "4", 8: "x" }, groupUnread: { s1: "2", s2: null } }, {
      unread: { 7: 4, 8: 0 },
      groupUnread: { s1: 2, s2: 0 },
    }],
    ["STATE_SYNC", { unread: [1, 2], groupUnread: "x" }, { unread: null, groupUnread: null }],
    ["PRESENCE_UPDATE", { userId: "7" }, {
      userId: 7,
      state: "offline",
      note: "",
      nowPlaying: "",
      avatarVersion: 0,
      device: "",
      transitionToOnline: false,
    }],
    ["PRESENCE_UPDATE", { userId: 0, state: "online" }, null],
    ["MSG_RECV", { fromUserId: 7, body: "hi" }, { fromUserId: 7, body: "hi", msgId: "", tsUnix: 0, attachments: [] }],
    ["MSG_RECV", { fromUserId: 7, attachments: [{ ...att, localPath: "/etc/passwd" }, "junk"] }, {
      fromUserId: 7,
      body: "",
      msgId: "",
      tsUnix: 0,
      attachments: [att],
    }],
    ["MSG_RECV", { fromUserId: 7, body: "" }, null],
    ["MSG_RECV", { body: "hi" }, null],
    ["TYPING_UPDATE", { fromUserId: 7, isTyping: 1 }, { fromUserId: 7, isTyping: true }],
    ["TYPING_UPDATE", { isTyping: true }, null],
    ["NUDGE_RECV", {}, { fromUserId: 0 }],
    ["BUDDY_ADDED", { anything: 1 }, {}],
    ["GROUP_INVITE", { sessionId: "s1", fromUserId: 3 }, { sessionId: "s1", fromUserId: 3 }],
    ["GROUP_INVITE", { sessionId: "s1" }, null],
    ["GROUP_INVITE", { fromUserId: 3 }, null],
    ["GROUP_SESSION_CREATED", { sessionId: "s1", participants: [part, 4] }, { sessionId: "s1", reused: false, participants: [part] }],
    ["GROUP_SESSION_CREATED", { reused: true }, null],
    ["GROUP_SESSION_JOINED", { sessionId: "s1" }, { sessionId: "s1", participants: [] }],
    ["GROUP_SESSION_JOINED", {}, null],
    ["GROUP_MSG_RECV", { sessionId: "s1", msgId: "g1" }, { sessionId: "s1", msgId: "g1", fromUserId: 0, fromName: "", body: "", tsUnix: 0 }],
    ["GROUP_MSG_RECV", { sessionId: "s1", body: "hi" }, null],
    ["GROUP_PARTICIPANT_JOINED", { sessionId: "s1", userId: 5 }, { sessionId: "s1", userId: 5, name: "", tsUnix: 0 }],
    ["GROUP_PARTICIPANT_JOINED", { sessionId: "s1" }, null],
    ["GROUP_PARTICIPANT_LEFT", { sessionId: "s1", userId: 5 }, { sessionId: "s1", userId: 5, name: "", reason: "left", tsUnix: 0 }],
    ["GROUP_PARTICIPANT_LEFT", { userId: 5, reason: "disconnected" }, null],
    ["GROUP_SESSION_RENAMED", { sessionId: "s1", name: "Team" }, { sessionId: "s1", name: "Team", renamedByName: "", tsUnix: 0 }],
    ["GROUP_SESSION_RENAMED", { sessionId: "s1", name: "" }, null],
  ])("%s %j", (type, data, expected) => {
    expect(parseFrame(text(type, data))).toEqual(expected === null ? null : { type, ...(expected as object) });
  });

  it.each([["not json {"], [JSON.stringify({ type: "SOMETHING_NEW", data: {} })], [JSON.stringify([1])], ["null"]])(
    "ignores %s",
    (raw) => expect(parseFrame(raw)).toBeNull(),
  );

  it("reads a frame without a data object with the defaults", () => {
    expect(parseFrame('{"type":"NUDGE_RECV"}')).toEqual({ type: "NUDGE_RECV", fromUserId: 0 });
    expect(parseFrame('{"type":"MSG_RECV","data":"x"}')).toBeNull();
  });

  it("turns a frame's seconds into ms, or takes the client's time", () => {
    expect(frameTimeMs(1700000000, 1700000000000 + 5)).toBe(1700000000000);
    expect(frameTimeMs(0, 5)).toBe(5);
  });
});
