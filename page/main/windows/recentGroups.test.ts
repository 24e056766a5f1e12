import { describe, expect, it } from "vitest";
import type { RecentGroup } from "../../desktop";
import type { GroupSession } from "../../shared";
import { recordRecentGroup, removeRecentGroup, visibleRecentGroups } from "./recentGroups";

const entry = (ids: number[], lastUsedTs: number, useCount = 1): RecentGroup => ({
  memberUserIds: ids,
  memberNames: ids.map(String),
  lastUsedTs,
  useCount,
});

describe("recording a recent group", () => {
  it.each([
    {
      what: "drops the own id, repeats and ids not above 0, sorts the rest",
      members: [{ userId: 9, name: "Ivy" }, { userId: 2, name: "Me" }, { userId: 5, name: "" }, { userId: 9, name: "again" }, { userId: 0 }, { userId: -3 }],
      ids: [5, 9],
      names: ["5", "Ivy"],
    },
    {
      what: "reads ids given as text, and a missing name as the id",
      members: [{ userId: "12" }, { userId: 5, name: "Eve" }],
      ids: [5, 12],
      names: ["Eve", "12"],
    },
  ])("$what", ({ members, ids, names }) => {
    const [recorded] = recordRecentGroup([], members, 2, 1000)!;
    expect(recorded).toEqual({ memberUserIds: ids, memberNames: names, lastUsedTs: 1000, useCount: 1 });
  });

  it("records nothing for a group of the user alone", () => {
    expect(recordRecentGroup([], [{ userId: 2, name: "Me" }], 2, 1000)).toBeNull();
  });

  it("counts a second use of the same buddies and moves it to the top", () => {
    const list = [entry([1, 3], 500), entry([5, 9], 100, 1)];
    const next = recordRecentGroup(list, [{ userId: 9, name: "Ivy" }, { userId: 5, name: "Eve" }], 2, 2000)!;
    expect(next.map((g) => [g.memberUserIds.join("-"), g.useCount, g.lastUsedTs])).toEqual([
      ["5-9", 2, 2000],
      ["1-3", 1, 500],
    ]);
  });

  it("keeps twelve, dropping the one used longest ago", () => {
    const twelve = Array.from({ length: 12 }, (_, i) => entry([100 + i], i === 4 ? 1 : 10 + i));
    const next = recordRecentGroup(twelve, [{ userId: 5, name: "Eve" }], 2, 5000)!;
    expect(next).toHaveLength(12);
    expect(next[0].memberUserIds).toEqual([5]);
    expect(next.some((g) => g.memberUserIds[0] === 104)).toBe(false);
  });

  it("removes by the member ids", () => {
    expect(removeRecentGroup([entry([5, 9], 1), entry([1], 2)], [5, 9]).map((g) => g.memberUserIds)).toEqual([[1]]);
  });
});

describe("recent groups shown", () => {
  const session = (participants: number[]): GroupSession => ({
    id: "s",
    name: "",
    participants: Object.fromEntries(participants.map((id) => [String(id), `u${id}`])),
    lastActivity: 0,
    creatorId: 2,
  });
  const list = [entry([5, 9], 3), entry([5], 2)];

  it.each([
    { what: "hides the group an open session holds with the user", sessions: [session([9, 2, 5])], ownId: 2, shown: ["5"] },
    { what: "shows it when the session has someone more", sessions: [session([2, 5, 9, 11])], ownId: 2, shown: ["5-9", "5"] },
    { what: "shows everything while the own id is unknown", sessions: [session([2, 5, 9])], ownId: null, shown: ["5-9", "5"] },
  ])("$what", ({ sessions, ownId, shown }) => {
    expect(visibleRecentGroups(list, sessions, ownId).map((g) => g.memberUserIds.join("-"))).toEqual(shown);
  });
});
