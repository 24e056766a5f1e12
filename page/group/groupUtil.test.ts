import { afterEach, describe, expect, it, vi } from "vitest";
import {
  asObject,
  eventPayload,
  formatShortTime,
  galleryLayout,
  getQueryParam,
  isDefaultGroupName,
  isPumpkinMessage,
  newClientMsgId,
  sortGalleryParticipants,
  truncateText,
  type GroupParticipant,
} from "./groupUtil";

const person = (id: number, name: string, status = "active"): GroupParticipant => ({ id, name, status, role: "member" });

describe("truncateText", () => {
  const title44 = "a".repeat(44);
  const title45 = "b".repeat(45);
  it.each([
    [title44, 44, title44],
    [title45, 44, "b".repeat(41) + "..."],
    [`  ${title44}  `, 44, title44],
    ["   ", 44, ""],
    ["", 44, ""],
    // Emoji count as one character each and are never cut in half.
    ["😀".repeat(10), 8, "😀".repeat(5) + "..."],
  ])("%j at %i gives %j", (text, limit, expected) => {
    expect(truncateText(text, limit)).toBe(expected);
  });
});

describe("isDefaultGroupName", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["Group Chat", true],
    ["groupchat", true],
    ["GROUP \t  chat", true],
    ["  group chat  ", true],
    ["Group Chats", false],
    ["Groups Chat", false],
    ["My Group Chat", false],
    ["Group Chat 2", false],
    ["Group - Chat", false],
    ["Friday night", false],
  ])("%j -> %s", (name, expected) => {
    expect(isDefaultGroupName(name)).toBe(expected);
  });
});

describe("isPumpkinMessage", () => {
  it.each([
    ["🎃", true],
    ["  🎃\n", true],
    ["🎃🎃", false],
    ["🎃 boo", false],
    ["", false],
  ])("%j -> %s", (body, expected) => {
    expect(isPumpkinMessage(body)).toBe(expected);
  });
});

describe("galleryLayout", () => {
  const place = (n: number) => {
    const layout = galleryLayout(n);
    return {
      columns: layout.gridTemplateColumns,
      rows: layout.gridTemplateRows,
      tiles: Array.from({ length: Math.max(1, Math.min(n, 4)) }, (_, i) => {
        const { gridColumn, gridRow } = layout.tileAt(i);
        return `${gridColumn}|${gridRow}`;
      }),
    };
  };
  it.each([
    [0, "1fr", "1fr", ["1|1"]],
    [1, "1fr", "1fr", ["1|1"]],
    [2, "1fr 1fr", "1fr", ["1|1", "2|1"]],
    [3, "1fr 1fr", "1fr 1fr", ["1|1 / span 2", "2|1", "2|2"]],
    [4, "1fr 1fr", "1fr 1fr", ["1|1", "2|1", "1|2", "2|2"]],
    [7, "1fr 1fr", "1fr 1fr", ["1|1", "2|1", "1|2", "2|2"]],
  ])("%i tiles", (n, columns, rows, tiles) => {
    expect(place(n)).toEqual({ columns, rows, tiles });
  });
});

describe("sortGalleryParticipants", () => {
  it("puts active members first, each by name, and keeps four", () => {
    const list = [person(1, "Eve", "pending"), person(2, "Dan"), person(3, "Ann", "pending"), person(4, "Cid"), person(5, "Bo")];
    expect(sortGalleryParticipants(list).map((p) => p.name)).toEqual(["Bo", "Cid", "Dan", "Ann"]);
    expect(list.map((p) => p.id)).toEqual([1, 2, 3, 4, 5]);
  });
});

describe("formatShortTime", () => {
  it.each([
    [0, ""],
    [undefined, ""],
    [new Date(2020, 0, 3, 7, 5).getTime(), "07:05"],
    [new Date(2024, 11, 31, 23, 59).getTime(), "23:59"],
    [new Date(2024, 5, 1, 0, 0).getTime(), "00:00"],
  ])("%s -> %j", (ts, expected) => {
    expect(formatShortTime(ts)).toBe(expected);
  });
});

describe("payload readers", () => {
  it.each([
    [{ payload: { a: 1 } }, { a: 1 }],
    [{ payload: null }, {}],
    [{ payload: "text" }, {}],
    [null, {}],
    ["event", {}],
  ])("eventPayload(%j)", (event, expected) => {
    expect(eventPayload(event)).toEqual(expected);
  });

  it("asObject keeps objects and empties everything else", () => {
    const value = { x: 1 };
    expect(asObject(value)).toBe(value);
    expect([asObject(null), asObject(3), asObject(undefined)]).toEqual([{}, {}, {}]);
  });

  it("getQueryParam reads the window's URL", () => {
    window.history.replaceState(null, "", "/group-chat?sessionId=s%201&name=Caf%C3%A9");
    expect([getQueryParam("sessionId"), getQueryParam("name"), getQueryParam("missing")]).toEqual(["s 1", "Café", ""]);
  });
});

describe("newClientMsgId", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("is a random UUID where the platform has one, else a time-based id", () => {
    expect(newClientMsgId()).toMatch(/^[0-9a-f-]{36}$/);
    vi.stubGlobal("crypto", {});
    expect(newClientMsgId()).toMatch(/^c_\d+_[0-9a-f]+$/);
  });
});
