import { describe, expect, it } from "vitest";
import type { GroupParticipant } from "./groupUtil";
import { canSendNow, groupTitle, isTtaName } from "./groupView";
import { SHOWN_LIMIT } from "../shared/shownText";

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

  it("shows at most the bounded part of each name", () => {
    const long = (letter: string) => letter.repeat(SHOWN_LIMIT.name + 1);
    const shown = (letter: string) => `${letter.repeat(SHOWN_LIMIT.name)}…`;
    expect(groupTitle(people(long("N"), "Bo"), "group chat", "x").raw).toBe(`Bo, ${shown("N")}`);
    expect(groupTitle(people("Bo"), long("O"), "x").raw).toBe(shown("O"));
    expect(groupTitle([], "group chat", long("I")).raw).toBe(shown("I"));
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
