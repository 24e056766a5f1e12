import { describe, expect, it } from "vitest";
import type { Buddy, GroupSession } from "../../shared";
import {
  buddySubtitle,
  filterBuddies,
  groupByPresence,
  groupTitle,
  isDefaultGroupName,
  participantCountOf,
  sortByName,
  sortGroupSessions,
  truncateText,
  type PresenceMap,
} from "./buddyList";

const buddy = (userId: number, displayName: string, imId = `${userId}00 000 000`): Buddy => ({ userId, displayName, imId });

describe("truncateText", () => {
  it.each([
    [null, 25, ""],
    ["   ", 25, ""],
    ["  Short  ", 25, "Short"],
    ["x".repeat(25), 25, "x".repeat(25)],
    ["abcdefghijklmnopqrstuvwxyz1234", 25, "abcdefghijklmnopqrstuv..."],
    // Counted in UTF-16 units, as the page's strings count them.
    [`a${"😀".repeat(13)}`, 25, `a${"😀".repeat(10)}\uD83D...`],
  ])("%j at %i gives %j", (text, n, expected) => {
    expect(truncateText(text, n)).toBe(expected);
  });
});

describe("isDefaultGroupName", () => {
  it.each([
    ["", true],
    ["  ", true],
    ["group chat", true],
    ["  GROUP   Chat ", true],
    ["groupchat", true],
    ["group\tchat", true],
    ["group chats", false],
    ["my group chat", false],
    ["Team", false],
  ])("%j → %s", (name, expected) => {
    expect(isDefaultGroupName(name)).toBe(expected);
  });
});

describe("buddy search and order", () => {
  const buddies = [buddy(1, "Alice", "483 921 774"), buddy(2, "Bob", "111 222 333"), buddy(3, "Carol", "999 888 777"), buddy(4, "Dave")];
  const presence: PresenceMap = {
    1: { state: "online", note: "", nowPlaying: "" },
    2: { state: "away", note: "At lunch", nowPlaying: "" },
    3: { state: "online", note: "", nowPlaying: "Blue Monday" },
  };
  const names = (list: Buddy[]) => list.map((entry) => entry.displayName);

  it.each([
    ["", ["Alice", "Bob", "Carol", "Dave"]],
    ["   ", ["Alice", "Bob", "Carol", "Dave"]],
    ["  ALI ", ["Alice"]],
    ["921", ["Alice"]],
    ["lunch", ["Bob"]],
    ["monday", ["Carol"]],
    // The fields are joined with blanks, so a query may span the name and the IM ID.
    ["ice 483", ["Alice"]],
    ["zzz", []],
  ])("query %j passes %j", (query, expected) => {
    expect(names(filterBuddies(buddies, presence, query))).toEqual(expected);
  });

  it.each([
    ["online by name", [buddy(1, "Zed"), buddy(2, "Amy")], { 1: { state: "online" }, 2: { state: "online" } }, ["Amy", "Zed"]],
    ["away after every online", [buddy(1, "Aaron"), buddy(2, "Zoe")], { 1: { state: "away" }, 2: { state: "online" } }, ["Zoe", "Aaron"]],
    [
      "ranks online, away, busy, then the rest",
      [buddy(1, "A"), buddy(2, "B"), buddy(3, "C"), buddy(4, "D"), buddy(5, "E")],
      { 1: { state: "offline" }, 2: { state: "busy" }, 4: { state: "away" }, 5: { state: "online" } },
      ["E", "D", "B", "A", "C"],
    ],
    ["an unknown state among the offline", [buddy(1, "Bea"), buddy(2, "Al")], { 1: { state: "Online" }, 2: {} }, ["Al", "Bea"]],
  ])("%s", (_name, list, map, expected) => {
    expect(names(groupByPresence(sortByName(list), map as PresenceMap))).toEqual(expected);
  });
});

describe("buddySubtitle", () => {
  it.each([
    ["away with note and song", { state: "away", note: " AFK ", nowPlaying: "Song" }, "AFK"],
    ["busy with only a song", { state: "busy", note: "  ", nowPlaying: " Song " }, "♪ Song"],
    ["online with note and song", { state: "online", note: "Hi", nowPlaying: "Song" }, "♪ Song"],
    ["offline with note and song", { state: "offline", note: "Hi", nowPlaying: "Song" }, "♪ Song"],
    ["online with only a note", { state: "online", note: "Hi", nowPlaying: "" }, "Hi"],
    ["away with the same note and song", { state: "away", note: "Same", nowPlaying: "Same" }, "Same"],
    ["neither", { state: "online", note: "", nowPlaying: "" }, "483 921 774"],
    ["no presence", undefined, "483 921 774"],
  ])("%s", (_name, entry, expected) => {
    expect(buddySubtitle(entry, " 483 921 774 ")).toBe(expected);
  });
});

describe("group sessions", () => {
  const session = (over: Partial<GroupSession>): GroupSession => ({
    id: "s",
    name: "",
    participants: {},
    lastActivity: 0,
    creatorId: 1,
    ...over,
  });

  it.each([
    ["no name: sorted participants", session({ participants: { 3: " Carol ", 1: "alice", 2: "Bob", 4: " " } }), "alice, Bob, Carol"],
    ["the placeholder name", session({ name: " Group  CHAT ", participants: { 1: "Bob", 2: "Al" } }), "Al, Bob"],
    ["no names at all", session({ participants: { 1: "" } }), "Active Group Chats"],
    ["its own name", session({ name: "Weekend plans", participants: { 1: "Bob" } }), "Weekend plans"],
  ])("title with %s", (_name, value, expected) => {
    expect(groupTitle(value, "Active Group Chats")).toBe(expected);
  });

  it.each([
    [session({ participantCount: 4, participants: { 1: "a" } }), 4],
    [session({ participantCount: 0, participants: { 1: "a", 2: "b", 3: "c" } }), 3],
    [session({ participants: { 1: "a", 2: "b" } }), 2],
    [session({ participants: undefined as unknown as Record<string, string> }), 0],
  ])("participant count %#", (value, expected) => {
    expect(participantCountOf(value)).toBe(expected);
  });

  it("sorts newest activity first, stable among equals, non-numbers as 0", () => {
    const sessions = [
      session({ id: "a", lastActivity: 5 }),
      session({ id: "b", lastActivity: "x" as unknown as number }),
      session({ id: "c", lastActivity: 9 }),
      session({ id: "d", lastActivity: 5 }),
      session({ id: "e", lastActivity: undefined as unknown as number }),
    ];
    expect(sortGroupSessions(sessions).map((entry) => entry.id)).toEqual(["c", "a", "d", "b", "e"]);
  });
});
