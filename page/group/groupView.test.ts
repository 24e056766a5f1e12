import { describe, expect, it } from "vitest";
import type { GroupParticipant } from "./groupUtil";
import { canSendNow, groupTitle, isTtaName } from "./groupView";

const people = (...names: string[]): GroupParticipant[] =>
  names.map((name, i) => ({ id: i + 1, name, status: "active", role: "member" }));

describe("groupTitle", () => {
  it.each([
    ["Group Chat", people(" Cid ", "Ann", "", "Bo"), "Ann, Bo, Cid"],
    ["", people("Bo", "Ann"), "Ann, Bo"],
    ["group chat", [], "Opened as"],
    ["group chat", people("  ", ""), "Opened as"],
    ["Friday night", people("Bo", "Ann"), "Friday night"],
  ])("%j with %j", (groupName, participants, raw) => {
    expect(groupTitle(participants, groupName, "Opened as").raw).toBe(raw);
  });

  it("shortens past 44 characters", () => {
    const name = "N".repeat(45);
    expect(groupTitle([], name, "x")).toEqual({ raw: name, short: "N".repeat(41) + "..." });
  });
});

describe("isTtaName", () => {
  it.each([
    ["TTA", true],
    ["Otta's crew", true],
    ["ottawa", true],
    ["T T A", false],
    ["Group Chat", false],
    ["", false],
  ])("%j -> %s", (name, expected) => {
    expect(isTtaName(name)).toBe(expected);
  });
});

describe("canSendNow", () => {
  it.each([
    [true, false, "hi", false, true],
    [true, false, "  \n", false, false],
    [true, false, "", true, true],
    [true, true, "hi", true, false],
    [false, false, "hi", true, false],
  ])("authed %s, sending %s, text %j, tta %s -> %s", (authed, sending, text, tta, expected) => {
    expect(canSendNow(authed, sending, text, tta)).toBe(expected);
  });
});
