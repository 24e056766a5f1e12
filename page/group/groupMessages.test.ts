import { describe, expect, it } from "vitest";
import {
  addGroupMessage,
  addOnlineLine,
  addRenamedLine,
  markParticipantActive,
  mergeGroupHistory,
  messageFromPayload,
  renamedLine,
  upsertParticipant,
  type GroupChatMessage,
} from "./groupMessages";
import type { GroupParticipant } from "./groupUtil";

const NOW = 1_700_000_000_000;
const msg = (id: string, ts: number, extra: Partial<GroupChatMessage> = {}): GroupChatMessage => ({
  id,
  fromUserId: 7,
  fromName: "Ann",
  body: id,
  ts,
  ...extra,
});
const ids = (list: GroupChatMessage[]) => list.map((m) => m.id);

describe("mergeGroupHistory", () => {
  const shown = [msg("a", 10), msg("b", 30)];

  it.each([[undefined], [null], [[]], ["not a list"]])("changes nothing for %j", (entries) => {
    expect(mergeGroupHistory(shown, entries, NOW)).toBe(shown);
  });

  it("adds nothing on a replay of what is shown", () => {
    expect(mergeGroupHistory(shown, [msg("a", 10), { id: " b " }], NOW)).toBe(shown);
  });

  it("inserts a new, older message in time order and skips repeats within the batch", () => {
    const next = mergeGroupHistory(shown, [{ id: "c", ts: 20 }, { id: "c", ts: 5 }, { id: "", ts: 1 }, { ts: 2 }, "x"], NOW);
    expect(ids(next)).toEqual(["a", "c", "b"]);
  });

  it("keeps lines of the same time in arrival order", () => {
    const next = mergeGroupHistory([msg("a", 10)], [{ id: "b", ts: 10 }, { id: "c", ts: 10 }], NOW);
    expect(ids(next)).toEqual(["a", "b", "c"]);
  });

  // A batch is a stretch of the server's order; live lines of its seconds may be shown already.
  it.each([
    ["a live line of the batch's newest second that it does not hold goes after it", [msg("x", 10_000)], ["a", 9_000, "b", 10_000], ["a", "b", "x"]],
    ["a live line the batch holds takes its place in the batch", [msg("c", 10_000)], ["a", 9_000, "b", 10_000, "c", 10_000], ["a", "b", "c"]],
    ["an older shown line of the batch's first second stays before it", [msg("z", 5_000)], ["y", 5_000, "w", 6_000], ["z", "y", "w"]],
  ])("keeps the server's order within a second: %s", (_, current, flat, expected) => {
    const batch = [];
    for (let i = 0; i < flat.length; i += 2) batch.push({ id: flat[i], ts: flat[i + 1] });
    expect(ids(mergeGroupHistory(current as GroupChatMessage[], batch, NOW))).toEqual(expected);
  });

  it("reads fields with their defaults and keeps only the stored system kinds", () => {
    const next = mergeGroupHistory(
      [],
      [
        { id: " m1 ", fromUserId: "5", fromName: 42, body: null },
        { id: "j", ts: 1, system: { kind: "joined", userName: "Bo" } },
        { id: "l", ts: 2, system: { kind: "left", userName: "Bo", reason: "disconnected" } },
        { id: "r", ts: 3, system: { kind: "renamed", userName: "Bo", newName: "Fun" } },
        { id: "o", ts: 4, body: "hi", system: { kind: "online", userName: "Bo" } },
      ],
      NOW,
    );
    expect(next).toEqual([
      { id: "j", fromUserId: 0, fromName: "", body: "", ts: 1, system: { kind: "joined", userName: "Bo" } },
      { id: "l", fromUserId: 0, fromName: "", body: "", ts: 2, system: { kind: "left", userName: "Bo", reason: "disconnected" } },
      { id: "r", fromUserId: 0, fromName: "", body: "", ts: 3, system: { kind: "renamed", userName: "Bo", newName: "Fun" } },
      { id: "o", fromUserId: 0, fromName: "", body: "hi", ts: 4 },
      { id: "m1", fromUserId: 5, fromName: "42", body: "", ts: NOW },
    ]);
  });
});

describe("group messages", () => {
  it("falls back to a group: id and the arrival time", () => {
    expect(messageFromPayload({ fromUserId: 3, body: "yo" }, NOW)).toEqual({
      id: `group:3:${NOW}`,
      fromUserId: 3,
      fromName: "",
      body: "yo",
      ts: NOW,
    });
    expect(messageFromPayload({ msgId: "m9", fromUserId: 3, ts: 50 }, NOW).id).toBe("m9");
  });

  it("adds a message once, in time order", () => {
    const list = [msg("a", 10), msg("b", 30)];
    const next = addGroupMessage(list, msg("c", 20));
    expect(ids(next)).toEqual(["a", "c", "b"]);
    expect(addGroupMessage(next, msg("c", 20))).toBe(next);
  });

  it("adds a renamed line once", () => {
    const line = renamedLine("Bo", "Fun", 40);
    const once = addRenamedLine([msg("a", 50)], line);
    expect(ids(once)).toEqual(["a", "sys:renamed:40"]);
    expect(addRenamedLine(once, line)).toBe(once);
  });
});

describe("addOnlineLine", () => {
  const people: GroupParticipant[] = [{ id: 7, name: "Ann", status: "active", role: "member" }];

  it("names participants, and others as User <id>", () => {
    const next = addOnlineLine([], people, 7, NOW);
    expect(next).toEqual([
      { id: `sys:online:7:${NOW}`, fromUserId: 7, fromName: "Ann", body: "", ts: NOW, system: { kind: "online", userName: "Ann" } },
    ]);
    expect(addOnlineLine([], people, 12, NOW)[0].system?.userName).toBe("User 12");
  });

  it("gives one line for the same user coming online twice in a row", () => {
    const once = addOnlineLine([], people, 7, NOW);
    expect(addOnlineLine(once, people, 7, NOW + 5)).toBe(once);
    const other = addOnlineLine(once, people, 8, NOW + 5);
    expect(ids(addOnlineLine(other, people, 7, NOW + 9))).toHaveLength(3);
  });
});

describe("participants", () => {
  const ann: GroupParticipant = { id: 7, name: "Ann", status: "pending", role: "member" };

  it("appends a new member and replaces status and role only when the status changes", () => {
    const list = upsertParticipant([], ann);
    expect(list).toEqual([ann]);
    expect(upsertParticipant(list, { ...ann, role: "creator", name: "X" })).toBe(list);
    expect(upsertParticipant(list, { id: 7, name: "X", status: "active", role: "creator" })).toEqual([
      { id: 7, name: "Ann", status: "active", role: "creator" },
    ]);
  });

  it("marks only known members active", () => {
    expect(markParticipantActive([ann], 7)).toEqual([{ ...ann, status: "active" }]);
    const list = [ann];
    expect(markParticipantActive(list, 9)).toBe(list);
  });
});
