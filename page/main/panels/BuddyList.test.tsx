import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Buddy, GroupSession, PendingRequest } from "../../shared";
import { SHOWN_LIMIT } from "../../shared/shownText";
import { BuddyList, type BuddyListProps } from "./BuddyList";
import { renderWithI18n } from "./testing/renderWithI18n";

const buddies: Buddy[] = [
  { userId: 1, displayName: "Alice", imId: "483 921 774" },
  { userId: 2, displayName: "Bob", imId: "111 222 333" },
  { userId: 3, displayName: "Carol", imId: "999 888 777" },
];
const presence = {
  1: { state: "online", note: "Working", nowPlaying: "A very long song title that goes on", device: "web" },
  2: { state: "away", note: "AFK", nowPlaying: "", device: "desktop" },
};
const pending: PendingRequest[] = [
  { userId: 7, displayName: "Eve", imId: "777 000 111", requestDirection: "incoming" },
  { userId: 8, displayName: "Mallory", imId: "888 000 111", requestDirection: "outgoing" },
];
const groupSessions: GroupSession[] = [
  { id: "g1", name: "group chat", participants: { 1: "Bob", 2: "Alice" }, participantCount: 0, lastActivity: 10, creatorId: 1 },
  { id: "g2", name: "Weekend", participants: { 1: "Bob" }, participantCount: 5, lastActivity: 20, creatorId: 1 },
];

function renderList(over: Partial<BuddyListProps> = {}, language: "en" | "da" = "en") {
  const props: BuddyListProps = {
    buddies,
    presence,
    query: "",
    onQueryChange: vi.fn(),
    onOpenChat: vi.fn(),
    ...over,
  };
  return renderWithI18n(<BuddyList {...props} />, language).then(() => props);
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const rowNames = () =>
  screen
    .getAllByRole("button")
    .map((button) => button.textContent ?? "")
    .filter((text) => /^(🟢|🟡|🔴|⚪)/.test(text));

describe("BuddyList", () => {
  it("shows sorted rows with presence, device, state and subtitle, and logs each render", async () => {
    await renderList({ unreadCounts: { 2: 3, 3: 0 } });
    expect(screen.getByText("Buddy list").textContent).toBe("Buddy list (3/3)");
    expect(rowNames()).toEqual([
      "🟢 Alice 🌐 (Online) ♪ A very long song tit...",
      "🟡 Bob  (Away) AFK",
      "\u26AA\uFE0F Carol  (Offline) 999 888 777",
    ]);
    const alice = screen.getByRole("button", { name: /Alice/ });
    expect(alice.getAttribute("title")).toBe("Working");
    expect(within(alice).getByTitle("♪ A very long song title that goes on")).toBeTruthy();
    expect(within(screen.getByRole("button", { name: /Bob/ })).getByTitle("Unread message")).toBeTruthy();
    expect(within(screen.getByRole("button", { name: /Carol/ })).queryByTitle("Unread message")).toBeNull();
    expect(console.log).toHaveBeenCalledWith("[BuddyList] Rendering with presence:", presence, "unreadCounts:", { 2: 3, 3: 0 });
  });

  it("opens a buddy's chat with the whole record and reports search edits", async () => {
    const props = await renderList();
    fireEvent.click(screen.getByRole("button", { name: /Bob/ }));
    expect(props.onOpenChat).toHaveBeenCalledWith(buddies[1]);
    fireEvent.change(screen.getByPlaceholderText("Search buddies…"), { target: { value: "ca" } });
    expect(props.onQueryChange).toHaveBeenCalledWith("ca");
  });

  it.each([
    ["a match", buddies, "song", "Buddy list (1/3)", null],
    ["only blanks", buddies, "   ", "Buddy list (3/3)", null],
    ["no match", buddies, "zzz", "Buddy list (0/3)", "No matches."],
    ["no buddies while a query is typed", [], "zzz", "Buddy list (0/0)", "No buddies yet. Click Add buddy."],
  ])("with %s", async (_name, list, query, heading, emptyText) => {
    await renderList({ buddies: list, query, pending, groupSessions });
    expect(screen.getByText("Buddy list").textContent).toBe(heading);
    if (emptyText) expect(screen.getByText(emptyText)).toBeTruthy();
    // The search never narrows the sections above the buddies.
    expect(screen.getByText("Eve")).toBeTruthy();
    expect(screen.getByRole("button", { name: /Weekend/ })).toBeTruthy();
  });

  it("hides the sections that have nothing to show", async () => {
    await renderList({ pending: [], recentGroups: [], groupSessions: [] });
    expect(screen.queryByText(/Pending requests/)).toBeNull();
    expect(screen.queryByText("Recent Groups")).toBeNull();
    expect(screen.queryByText(/Active Group Chats/)).toBeNull();
  });

  it("answers incoming requests, shows outgoing ones as sent, and collapses", async () => {
    const props = await renderList({ pending, onAcceptPending: vi.fn(), onDeclinePending: vi.fn() });
    const toggle = screen.getByRole("button", { name: "Collapse pending requests" });
    expect(toggle.textContent).toBe("Pending requests (2)▾");
    expect(toggle.getAttribute("title")).toBe("Collapse");
    expect(screen.getByText("Incoming request")).toBeTruthy();
    expect(screen.getByText("Request sent")).toBeTruthy();
    expect(screen.getByText("Sent")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Accept" }));
    fireEvent.click(screen.getByRole("button", { name: "Decline" }));
    expect(props.onAcceptPending).toHaveBeenCalledWith(7);
    expect(props.onDeclinePending).toHaveBeenCalledWith(7);
    fireEvent.click(toggle);
    expect(screen.getByRole("button", { name: "Expand pending requests" }).textContent).toBe("Pending requests (2)▸");
    expect(screen.queryByText("Eve")).toBeNull();
  });

  it("starts, removes and clears recent groups", async () => {
    const recentGroups = [{ memberUserIds: [2, 3], memberNames: ["Bob", "Carol"] }];
    const props = await renderList({
      recentGroups,
      onStartRecentGroup: vi.fn(),
      onRemoveRecentGroup: vi.fn(),
      onClearRecentGroups: vi.fn(),
    });
    expect(screen.getByText("↻ Bob, Carol")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    fireEvent.click(screen.getByTitle("Remove"));
    fireEvent.click(screen.getByTitle("Clear recent groups"));
    expect(props.onStartRecentGroup).toHaveBeenCalledWith([2, 3]);
    expect(props.onRemoveRecentGroup).toHaveBeenCalledWith([2, 3]);
    expect(props.onClearRecentGroups).toHaveBeenCalledWith();
  });

  it("lists group chats newest first with counts and unread marks; leaving never opens the window", async () => {
    const props = await renderList({
      groupSessions,
      groupUnreadCounts: { g1: 2 },
      onOpenGroupChat: vi.fn(),
      onLeaveGroupSession: vi.fn(),
    });
    const toggle = screen.getByRole("button", { name: "Collapse group chats" });
    expect(toggle.textContent).toBe("Active Group Chats (2)▾");
    const rows = screen.getAllByRole("button", { name: /participants/ });
    expect(rows.map((row) => row.textContent)).toEqual(["Weekend5", "Alice, Bob2"]);
    expect(within(rows[1]).getByTitle("Unread message")).toBeTruthy();
    expect(within(rows[0]).queryByTitle("Unread message")).toBeNull();
    expect(within(rows[1]).getByLabelText("2 participants")).toBeTruthy();

    const leave = screen.getAllByRole("button", { name: "Leave" });
    fireEvent.mouseDown(leave[1]);
    fireEvent.click(leave[1]);
    expect(props.onLeaveGroupSession).toHaveBeenCalledWith("g1");
    expect(props.onOpenGroupChat).not.toHaveBeenCalled();
    fireEvent.click(rows[0]);
    expect(props.onOpenGroupChat).toHaveBeenCalledWith("g2");

    fireEvent.click(toggle);
    expect(screen.getByRole("button", { name: "Expand group chats" })).toBeTruthy();
    expect(screen.queryAllByRole("button", { name: "Leave" })).toEqual([]);
  });

  it("shows a long group title shortened with the whole title as its tooltip", async () => {
    const name = "A group with a rather long name that keeps going";
    await renderList({ groupSessions: [{ id: "g", name, participants: {}, lastActivity: 0, creatorId: 1 }] });
    expect(screen.getByTitle(name).textContent).toBe("A group with a rather long name that ke...");
  });

  it("shows at most the bounded part of every received name, tooltips included", async () => {
    const long = (letter: string) => letter.repeat(SHOWN_LIMIT.name + 1);
    const shown = (letter: string) => `${letter.repeat(SHOWN_LIMIT.name)}…`;
    await renderList({
      buddies: [{ userId: 1, displayName: long("A"), imId: "1" }],
      pending: [{ userId: 7, displayName: long("P"), imId: long("I"), requestDirection: "incoming" }],
      recentGroups: [{ memberUserIds: [2, 3], memberNames: [long("R"), "Bob"] }],
      groupSessions: [
        { id: "g1", name: "group chat", participants: { 1: long("M"), 2: "Al" }, lastActivity: 2, creatorId: 1 },
        { id: "g2", name: long("G"), participants: {}, lastActivity: 1, creatorId: 1 },
      ],
    });
    for (const letter of ["A", "P", "I", "R", "M", "G"]) expect(document.body.innerHTML).not.toContain(long(letter));
    expect(screen.getByText(shown("P"))).toBeTruthy();
    expect(screen.getByText(shown("I"))).toBeTruthy();
    expect(screen.getByText(`↻ ${shown("R")}, Bob`)).toBeTruthy();
    expect(screen.getByTitle(`Al, ${shown("M")}`)).toBeTruthy();
    expect(screen.getByTitle(shown("G"))).toBeTruthy();
  });

  it("speaks Danish", async () => {
    await renderList({ pending, groupSessions: [], buddies: [] }, "da");
    expect(screen.getByText("Buddy-liste").textContent).toBe("Buddy-liste (0/0)");
    expect(screen.getByText("Ingen buddies endnu. Klik Tilføj buddy.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Acceptér" })).toBeTruthy();
    expect(screen.getByPlaceholderText("Søg i buddies…")).toBeTruthy();
  });
});
