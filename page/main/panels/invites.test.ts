import { beforeAll, describe, expect, it } from "vitest";
import { i18n, initI18n, type Invite } from "../../shared";
import { formatInviteExpiry, inviteStatusLine, splitInvites, type Translate } from "./invites";

const NOW = Date.parse("2030-01-01T12:00:00Z");
const inMinutes = (minutes: number) => new Date(NOW + minutes * 60_000).toISOString();

let en: Translate;
let da: Translate;
beforeAll(() => {
  initI18n("en");
  en = i18n.getFixedT("en");
  da = i18n.getFixedT("da");
});

describe("formatInviteExpiry", () => {
  it.each([
    ["no expiry", undefined, ""],
    ["an empty expiry", "", ""],
    ["an unreadable expiry", "soon", ""],
    ["30 minutes", inMinutes(30), "Expires in 1 hour"],
    ["23 h 59 min", inMinutes(23 * 60 + 59), "Expires in 23 hours"],
    ["24 h 1 min", inMinutes(24 * 60 + 1), "Expires in 1 day"],
    ["47 h", inMinutes(47 * 60), "Expires in 1 day"],
    ["49 h", inMinutes(49 * 60), "Expires in 2 days"],
    ["now", inMinutes(0), "Expired"],
    ["a passed time", inMinutes(-5), "Expired"],
    ["milliseconds as a number", NOW + 5 * 3600_000, "Expires in 5 hours"],
  ])("%s", (_name, expiresAt, expected) => {
    expect(formatInviteExpiry(en, expiresAt, NOW)).toBe(expected);
  });

  it.each([
    [inMinutes(30), "Udløber om 1 time"],
    [inMinutes(5 * 60), "Udløber om 5 timer"],
    [inMinutes(49 * 60), "Udløber om 2 dage"],
  ])("in Danish %s", (expiresAt, expected) => {
    expect(formatInviteExpiry(da, expiresAt, NOW)).toBe(expected);
  });
});

describe("invite status", () => {
  const cases: [string, Invite, "active" | "history", string][] = [
    ["unused without expiry", { code: "A" }, "active", ""],
    ["unused, expiring later", { code: "B", expiresAt: inMinutes(90) }, "active", "Expires in 1 hour"],
    ["unused with an unreadable expiry", { code: "C", expiresAt: "garbage" }, "active", ""],
    ["expired", { code: "D", expiresAt: inMinutes(-1) }, "history", "Expired"],
    ["used, by name", { code: "E", usedAt: inMinutes(-10), usedByName: "Ann", usedByUserId: 4, expiresAt: inMinutes(60) }, "history", "Used by Ann"],
    ["used, by a long name", { code: "H", usedAt: inMinutes(-1), usedByName: "N".repeat(257) }, "history", `Used by ${"N".repeat(256)}…`],
    ["used, without a name", { code: "F", usedAt: inMinutes(-10), usedByName: "", usedByUserId: 42 }, "history", "Used by #42"],
    ["usedAt null counts as unused", { code: "G", usedAt: null }, "active", ""],
  ];

  it.each(cases)("%s", (_name, invite, section, line) => {
    const { active, history } = splitInvites([invite], NOW);
    expect((section === "active" ? active : history).map((entry) => entry.code)).toEqual([invite.code]);
    expect(inviteStatusLine(en, invite, NOW)).toBe(line);
  });

  it("keeps the list's order within each section", () => {
    const { active, history } = splitInvites(
      cases.map(([, invite]) => invite),
      NOW,
    );
    expect(active.map((entry) => entry.code)).toEqual(["A", "B", "C", "G"]);
    expect(history.map((entry) => entry.code)).toEqual(["D", "E", "H", "F"]);
  });
});
