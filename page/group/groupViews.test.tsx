import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { createRef, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { GroupChatHeader, type GroupChatHeaderProps } from "./GroupChatHeader";
import { GroupComposer } from "./GroupComposer";
import { GroupMessageList } from "./GroupMessageList";
import type { GroupChatMessage } from "./groupMessages";
import { groupTitle } from "./groupView";
import { formatShortTime, galleryLayout, sortGalleryParticipants, type GroupParticipant } from "./groupUtil";
import { ParticipantPanel } from "./ParticipantPanel";
import { ParticipantStrip } from "./ParticipantStrip";
import { RenameGroupDialog } from "./RenameGroupDialog";
import { renderWithStrings } from "./testing/withStrings";
import { TAIL_PAGE } from "../shared/hooks/useRenderedTail";
import { SHOWN_LIMIT } from "../shared/shownText";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const member = (id: number, name: string, status = "active", role = "member"): GroupParticipant => ({ id, name, status, role });

function Header(props: Partial<GroupChatHeaderProps> & { participants: GroupParticipant[] }) {
  const [showMoreMenu, setShowMoreMenu] = useState(false);
  const gallery = sortGalleryParticipants(props.participants);
  return (
    <GroupChatHeader
      galleryParticipants={gallery}
      galleryLayout={galleryLayout(gallery.length)}
      participantAvatarSrcs={{}}
      groupTitleRaw="Full title"
      groupTitleShort="Short title"
      showParticipants={false}
      toggleParticipants={() => {}}
      onRename={() => {}}
      onLeave={() => {}}
      {...props}
      showMoreMenu={showMoreMenu}
      setShowMoreMenu={setShowMoreMenu}
    />
  );
}

describe("GroupChatHeader", () => {
  it.each([
    ["two active and one pending", [member(1, "A"), member(2, "B"), member(3, "C", "pending")], "2 active, 1 Pending"],
    ["none pending", [member(1, "A"), member(2, "B")], "2 active"],
    ["nobody", [], "0 active"],
  ])("counts %s", (_case, participants, counts) => {
    renderWithStrings(<Header participants={participants} />);
    expect(screen.getByText(counts)).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Short title" }).getAttribute("title")).toBe("Full title");
  });

  it("shows the first four members after sorting, placed by the layout, with avatars where known", () => {
    const people = [member(5, "Eve", "pending"), member(4, "Dan"), member(3, "Cid"), member(2, "Bo"), member(1, "Al")];
    renderWithStrings(<Header participants={people} participantAvatarSrcs={{ 2: "blob:bo" }} />);
    const tiles = within(screen.getByTestId("gallery")).getAllByTestId("gallery-tile");
    expect(tiles.map((tile) => [tile.title, tile.style.gridColumn, tile.style.gridRow])).toEqual([
      ["Al", "1", "1"],
      ["Bo", "2", "1"],
      ["Cid", "1", "2"],
      ["Dan", "2", "2"],
    ]);
    expect(screen.getByRole("img", { name: "Bo" }).getAttribute("src")).toBe("blob:bo");
    expect(screen.queryByRole("img", { name: "Al" })).toBeNull();
  });

  it("gives a gallery of three a tall first tile, and an empty gallery one placeholder", () => {
    renderWithStrings(<Header participants={[member(1, "A"), member(2, "B"), member(3, "C")]} />);
    expect(screen.getAllByTestId("gallery-tile")[0].style.gridRow).toBe("1 / span 2");
    cleanup();
    renderWithStrings(<Header participants={[]} />);
    expect(screen.getAllByTestId("gallery-tile")).toHaveLength(1);
  });

  it("shows at most the bounded part of a long name in the title, its tooltip and the gallery", () => {
    const long = "N".repeat(SHOWN_LIMIT.name + 1);
    const shown = `${"N".repeat(SHOWN_LIMIT.name)}…`;
    const people = [member(1, long), member(2, "Bo")];
    const title = groupTitle(people, "group chat", "x");
    renderWithStrings(<Header participants={people} participantAvatarSrcs={{ 1: "blob:n" }} groupTitleRaw={title.raw} groupTitleShort={title.short} />);
    expect(document.body.innerHTML).not.toContain(long);
    expect(screen.getByRole("heading").getAttribute("title")).toBe(`Bo, ${shown}`);
    expect(screen.getByRole("img", { name: shown })).toBeTruthy();
    expect(screen.getAllByTestId("gallery-tile").map((tile) => tile.title)).toEqual(["Bo", shown]);
  });

  it("runs the menu: toggle and rename close it, leave does not, a press outside closes it", () => {
    const toggleParticipants = vi.fn();
    const onRename = vi.fn();
    const onLeave = vi.fn();
    renderWithStrings(<Header participants={[]} toggleParticipants={toggleParticipants} onRename={onRename} onLeave={onLeave} />);
    const more = screen.getByRole("button", { name: "More" });

    fireEvent.click(more);
    fireEvent.click(screen.getByRole("menuitem", { name: "Show participants" }));
    expect(toggleParticipants).toHaveBeenCalledOnce();
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(more);
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename" }));
    expect(onRename).toHaveBeenCalledOnce();
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(more);
    fireEvent.click(screen.getByRole("menuitem", { name: "Leave" }));
    expect(onLeave).toHaveBeenCalledOnce();
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: "Leave" }));
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("offers Hide participants while the panel is shown", () => {
    renderWithStrings(<Header participants={[]} showParticipants />);
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    expect(screen.getByRole("menuitem", { name: "Hide participants" })).toBeTruthy();
  });
});

describe("participant strip and panel", () => {
  const people = [member(1, "Ann", "active", "creator"), member(2, "Bo"), member(3, "Cid", "pending")];
  const presence = { 1: { state: "away", avatarVersion: 0 } };

  it("shows a dot per member, coloured by presence, grey and dashed while pending", () => {
    renderWithStrings(<ParticipantStrip participants={people} presenceMap={presence} />);
    const strip = screen.getByTestId("participant-strip");
    expect(strip.textContent).toBe("In chat:Ann,Bo,Cid");
    const dots = within(strip).getAllByRole("img");
    expect(dots.map((dot) => [dot.title, dot.style.background, dot.style.borderStyle])).toEqual([
      ["away", "rgb(255, 225, 0)", ""],
      ["offline", "rgb(148, 163, 184)", ""],
      ["Pending", "rgb(148, 163, 184)", "dashed"],
    ]);
  });

  it("shows ... without members", () => {
    renderWithStrings(<ParticipantStrip participants={[]} presenceMap={{}} />);
    expect(screen.getByTestId("participant-strip").textContent).toBe("In chat:...");
  });

  it("lists cards with the creator's star and the invited line", () => {
    renderWithStrings(<ParticipantPanel participants={people} presenceMap={presence} />);
    expect(screen.getByRole("heading").textContent).toBe("participants (3)");
    expect(screen.getAllByTestId("participant-card").map((card) => card.textContent)).toEqual(["Ann ⭐", "Bo", "CidInvited"]);
  });
});

describe("GroupMessageList", () => {
  const at = (h: number, m: number) => new Date(2021, 2, 4, h, m).getTime();
  const messages: GroupChatMessage[] = [
    { id: "1", fromUserId: 2, fromName: "Bo", body: "<img src=x onerror=alert(1)>\nline two", ts: at(9, 7) },
    { id: "2", fromUserId: 0, fromName: "", body: "", ts: at(9, 8), system: { kind: "left", userName: "Bo", reason: "disconnected" } },
    { id: "3", fromUserId: 2, fromName: "Bo", body: " 🎃 ", ts: at(9, 9) },
  ];

  it("shows the empty text", () => {
    renderWithStrings(<GroupMessageList messages={[]} />);
    expect(screen.getByText("No messages yet")).toBeTruthy();
  });

  it("shows bodies as plain text under a says line, system lines by kind, a lone pumpkin large", () => {
    renderWithStrings(<GroupMessageList messages={messages} />);
    const [first, pumpkin] = screen.getAllByTestId("message");
    expect(first.textContent).toBe("Bo says:09:07<img src=x onerror=alert(1)>\nline two");
    expect(first.querySelector("img")).toBeNull();
    expect(screen.getByTestId("system-line").textContent).toBe("Bo went offline");
    // The name is isolated, as on the message lines.
    expect(screen.getByTestId("system-line").querySelector("bdi")?.textContent).toBe("Bo");
    const bodies = screen.getAllByTestId("message-body");
    expect(bodies.map((b) => b.style.fontSize)).toEqual(["", "42px"]);
    expect(pumpkin.contains(bodies[1])).toBe(true);
  });

  const rows = () => Array.from(screen.getByRole("log").children, (row) => row.textContent);

  it("draws exactly the model's lines, in order, when lines share an id", () => {
    // Bo goes offline, is added and goes offline again within one second; then older messages arrive.
    const T = at(10, 0);
    const left: GroupChatMessage = { id: `sys:left:2:${T}`, fromUserId: 2, fromName: "Bo", body: "", ts: T, system: { kind: "left", userName: "Bo", reason: "disconnected" } };
    const joined: GroupChatMessage = { id: `sys:joined:2:${T}`, fromUserId: 2, fromName: "Bo", body: "", ts: T, system: { kind: "joined", userName: "Bo" } };
    const steps = [[left, joined], [left, joined, left], [messages[0], left, joined, left], [messages[0], joined, left, messages[2]]];
    const texts = (lines: GroupChatMessage[]) =>
      lines.map((m) => (m.system?.kind === "joined" ? "Bo was added to the group" : m.system ? "Bo went offline" : `Bo says:${formatShortTime(m.ts)}${m.body}`));
    const { rerender } = renderWithStrings(<GroupMessageList messages={steps[0]} />);
    for (const lines of steps) {
      rerender(<GroupMessageList messages={lines} />);
      expect(rows()).toEqual(texts(lines));
    }
  });

  it("stays at its end while its rows or its box change size, until the user scrolls up; follows again back at the end", () => {
    // Reports a change of size only to the observers watching the element that changed, as the engine does.
    const watching = new Map<Element, (() => void)[]>();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private readonly callback: () => void) {}
        observe(element: Element) {
          watching.set(element, [...(watching.get(element) ?? []), this.callback]);
        }
        disconnect() {
          for (const [element, callbacks] of watching) watching.set(element, callbacks.filter((c) => c !== this.callback));
        }
      },
    );
    const resize = (element: Element) => watching.get(element)?.forEach((callback) => callback());
    const lines = (n: number): GroupChatMessage[] => Array.from({ length: n }, (_, i) => ({ id: `m${i}`, fromUserId: 2, fromName: "Bo", body: `line ${i}`, ts: 0 }));
    const { rerender } = renderWithStrings(<GroupMessageList messages={lines(20)} />);
    const log = screen.getByRole("log");
    const lastRow = () => log.lastElementChild!;
    // jsdom lays nothing out: each row is 40 px high plus what has settled since; the box is `box` high.
    let settled = 0;
    let box = 400;
    Object.defineProperty(log, "scrollHeight", { get: () => 40 * log.children.length + settled });
    Object.defineProperty(log, "clientHeight", { get: () => box });
    const fromEnd = () => log.scrollHeight - log.scrollTop - log.clientHeight;
    const scrollTo = (top: number) => {
      log.scrollTop = top;
      fireEvent.scroll(log);
    };

    resize(log); // the first layout of a list just opened
    expect(fromEnd()).toBe(0);
    settled = 120; // a picture loads in the newest row: only the row changes size, not the list's box
    fireEvent.scroll(log); // the scroll of the last pin, arriving before the observer reports the growth
    resize(lastRow());
    expect(fromEnd()).toBe(0);
    box = 359; // a banner above shrinks the list
    resize(log);
    expect(fromEnd()).toBe(0);
    rerender(<GroupMessageList messages={lines(21)} />);
    settled = 150; // the row just drawn wraps
    resize(lastRow());
    expect(fromEnd()).toBe(0);

    scrollTo(log.scrollTop - 300);
    const kept = log.scrollTop;
    settled = 200;
    resize(lastRow());
    rerender(<GroupMessageList messages={lines(22)} />);
    expect(log.scrollTop).toBe(kept);

    scrollTo(log.scrollHeight - log.clientHeight);
    rerender(<GroupMessageList messages={lines(23)} />);
    expect(fromEnd()).toBe(0);
  });

  it("draws the newest lines; scrolling up or the button draws earlier ones, until every line is drawn", () => {
    const many: GroupChatMessage[] = Array.from({ length: 2 * TAIL_PAGE + 30 }, (_, i) => ({ id: `m${i}`, fromUserId: 2, fromName: "Bo", body: `line ${i}`, ts: 0 }));
    const bodies = (lines: GroupChatMessage[]) => lines.map((m) => m.body);
    const drawn = () => screen.getAllByTestId("message-body").map((b) => b.textContent);
    renderWithStrings(<GroupMessageList messages={many} />);
    expect(drawn()).toEqual(bodies(many.slice(-TAIL_PAGE)));

    const log = screen.getByRole("log");
    Object.defineProperty(log, "scrollHeight", { get: () => 40 * screen.getAllByTestId("message").length });
    Object.defineProperty(log, "clientHeight", { get: () => 400 });
    log.scrollTop = 3600;
    fireEvent.scroll(log);
    log.scrollTop = 50;
    fireEvent.scroll(log);
    expect(drawn()).toEqual(bodies(many.slice(-2 * TAIL_PAGE)));
    expect(log.scrollTop).toBe(50 + 40 * TAIL_PAGE);

    fireEvent.click(screen.getByRole("button", { name: "Load earlier messages" }));
    expect(drawn()).toEqual(bodies(many));
    expect(screen.queryByRole("button", { name: "Load earlier messages" })).toBeNull();
  });

  it("shows at most the bounded part of a long body and name", () => {
    const name = "N".repeat(SHOWN_LIMIT.name + 1);
    const body = "x".repeat(SHOWN_LIMIT.body + 1);
    renderWithStrings(<GroupMessageList messages={[{ id: "1", fromUserId: 2, fromName: name, body, ts: 0 }]} />);
    expect(screen.getByTestId("message").textContent).toBe(`${"N".repeat(SHOWN_LIMIT.name)}… says:${"x".repeat(SHOWN_LIMIT.body)}…`);
  });
});

describe("GroupComposer", () => {
  it.each([
    [true, true, "56px"],
    [false, true, "110px"],
    [false, false, "110px"],
  ])("tta %s, canSend %s: %s wide", (isTta, canSend, width) => {
    const onSend = vi.fn();
    renderWithStrings(
      <GroupComposer
        text=""
        setText={() => {}}
        textareaRef={createRef()}
        placeholder="Type"
        onKeyDown={() => {}}
        onSend={onSend}
        canSend={canSend}
        sendButtonLabel={isTta ? "🎃" : "Send"}
        isTta={isTta}
      />,
    );
    const button = screen.getByRole("button", { name: isTta ? "🎃" : "Send" }) as HTMLButtonElement;
    expect([button.style.width, button.disabled]).toEqual([width, !canSend]);
    fireEvent.click(button);
    expect(onSend).toHaveBeenCalledTimes(canSend ? 1 : 0);
  });
});

describe("RenameGroupDialog", () => {
  function Dialog({ initial, onSubmit, onCancel }: { initial: string; onSubmit: () => void; onCancel: () => void }) {
    const [name, setName] = useState(initial);
    return <RenameGroupDialog open newName={name} currentName="Fun" setNewName={setName} onCancel={onCancel} onSubmit={onSubmit} />;
  }

  it("renders nothing while closed", () => {
    const { container } = renderWithStrings(
      <RenameGroupDialog open={false} newName="" currentName="" setNewName={() => {}} onCancel={() => {}} onSubmit={() => {}} />,
    );
    expect(container.innerHTML).toBe("");
  });

  it.each([
    ["Fun", false],
    ["  Fun ", false],
    ["   ", false],
    ["Games", true],
  ])("with %j the button is enabled: %s", (initial, enabled) => {
    renderWithStrings(<Dialog initial={initial} onSubmit={() => {}} onCancel={() => {}} />);
    expect((screen.getByRole("button", { name: "Rename" }) as HTMLButtonElement).disabled).toBe(!enabled);
  });

  it("focuses the field; Enter submits even unchanged, Escape and the shade cancel, the card does not", () => {
    const onSubmit = vi.fn();
    const onCancel = vi.fn();
    renderWithStrings(<Dialog initial="Fun" onSubmit={onSubmit} onCancel={onCancel} />);
    const field = screen.getByPlaceholderText("Enter new name");
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onSubmit).toHaveBeenCalledOnce();
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.click(screen.getByRole("dialog"));
    expect(onCancel).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByTestId("rename-shade"));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onCancel).toHaveBeenCalledTimes(3);
  });
});
