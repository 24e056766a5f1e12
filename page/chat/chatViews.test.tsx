import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { ChatHeader } from "./ChatHeader";
import { ChatMessageList, type ChatMessageListProps } from "./ChatMessageList";
import type { ChatMessage } from "./chatModel";
import { renderWithI18n } from "./renderWithI18n";
import { TAIL_PAGE } from "../shared/hooks/useRenderedTail";
import { SHOWN_LIMIT } from "../shared/shownText";

let shell: FakeShell;
beforeEach(() => {
  shell = installShell({ windows: ["chat-7"] });
});
afterEach(() => {
  cleanup();
  shell.dispose();
});

describe("ChatHeader", () => {
  it("frames an empty avatar box in the presence colour and hides a blank now-playing line", () => {
    renderWithI18n(<ChatHeader buddyName="Bo" buddyIdPretty="123 456 789" buddyAvatarSrc="" buddyState="busy" buddyNowPlaying="   " />);
    const avatar = screen.getByTestId("chat-avatar");
    expect(avatar.style.border).toBe("2px solid rgb(255, 59, 48)");
    expect(avatar.querySelector("img")).toBeNull();
    expect(screen.getByText("(123 456 789)")).toBeTruthy();
    expect(screen.queryByText(/Now playing/)).toBeNull();
  });

  it("shows the avatar image and the now-playing text with its links", () => {
    renderWithI18n(
      <ChatHeader buddyName="Bo" buddyIdPretty="1" buddyAvatarSrc="blob:a" buddyState="online" buddyNowPlaying="Song www.x.io" />,
    );
    expect(screen.getByRole("img", { name: "Bo" }).getAttribute("src")).toBe("blob:a");
    expect(screen.getByTitle("Song www.x.io").textContent).toBe("♪ Now playing: Song www.x.io");
    expect(screen.getByRole("link", { name: "www.x.io" })).toBeTruthy();
  });
});

describe("ChatMessageList", () => {
  const base: ChatMessageListProps = {
    messages: [],
    buddyName: "Bo",
    myName: "",
    attachmentUrls: {},
    hasMoreOlder: false,
    loadingOlder: false,
    theirTyping: false,
    onLoadEarlier: () => {},
    listRef: { current: null },
  };
  const show = (props: Partial<ChatMessageListProps>) => renderWithI18n(<ChatMessageList {...base} {...props} />);
  const image = (id: string, extra: object = {}) => ({ id, sha256: "", mime: "image/png", filename: "cat.png", ...extra });

  it.each<[string, ChatMessage, string]>([
    ["a divider with a day", { id: "sys:history:divider:7:1", from: "system", body: "", ts: 1, system: { kind: "historyDivider", dayKey: "2026-01-05" } }, "Earlier chat (05/01/2026)"],
    ["a divider with an empty day", { id: "sys:history:divider:7:1", from: "system", body: "", ts: 1, system: { kind: "historyDivider", dayKey: "" } }, "Earlier chat"],
    ["a nudge line names whom the line names", { id: "n", from: "system", body: "", ts: 1, system: { kind: "nudgeIn", name: "Old name" } }, "Old name nudged you"],
    ["an own nudge", { id: "n", from: "system", body: "", ts: 1, system: { kind: "nudgeOut", name: "Bo" } }, "You nudged Bo"],
    ["an own message without a name", { id: "m", from: "me", body: "hi", ts: 0 }, "You says:hi"],
    ["the buddy's message", { id: "m", from: "buddy", body: "<b>hi</b>", ts: 0 }, "Bo says:<b>hi</b>"],
  ])("%s", (_, message, shown) => {
    const { container } = show({ messages: [message] });
    expect(container.textContent).toBe(shown);
    expect(container.querySelector("b")).toBeNull();
  });

  it("draws images by URL, then local copy, else a loading line, and skips attachments without an id", () => {
    const onPreviewImage = vi.fn();
    const messages: ChatMessage[] = [
      {
        id: "m",
        from: "buddy",
        body: "",
        ts: 0,
        attachments: [
          image("a"),
          image("b", { localPath: "/home/u/.local/share/olva/OLVA/attachments/x.png" }),
          image("c"),
          image("", { filename: "ghost.png" }),
          { id: "d", sha256: "", mime: "application/pdf", filename: "" },
        ],
      },
    ];
    const { container } = show({ messages, attachmentUrls: { a: "blob:a" }, onPreviewImage });
    const images = screen.getAllByRole("img", { name: "cat.png" });
    expect(images.map((img) => img.getAttribute("src"))).toEqual([
      "blob:a",
      "velmo-file://localhost/" + encodeURIComponent("/home/u/.local/share/olva/OLVA/attachments/x.png"),
    ]);
    expect(screen.getByText("Loading image: cat.png")).toBeTruthy();
    expect(screen.getByText("Attachment: attachment")).toBeTruthy();
    expect(container.textContent).not.toContain("ghost");
    // The sender line and the attachments: no body line for an empty body.
    expect(screen.getByTestId("chat-message").children).toHaveLength(2);
    // Each drawn picture is a control of its own, so that the keyboard reaches its preview too.
    const pictures = screen.getAllByRole("button", { name: "cat.png" });
    expect(pictures.map((button) => button.contains(images[pictures.indexOf(button)]!))).toEqual([true, true]);
    fireEvent.click(pictures[0]!);
    expect(onPreviewImage).toHaveBeenCalledWith({ src: "blob:a", filename: "cat.png" });
  });

  it.each([
    [false, false, null, false],
    [true, false, "Load earlier messages", false],
    [true, true, "Loading earlier messages…", true],
    [false, true, "Loading earlier messages…", true],
  ])("more older %s, loading %s: button %j", (hasMoreOlder, loadingOlder, label, disabled) => {
    const onLoadEarlier = vi.fn();
    show({ hasMoreOlder, loadingOlder, onLoadEarlier });
    const button = screen.queryByRole("button");
    if (label === null) return expect(button).toBeNull();
    expect(button!.textContent).toBe(label);
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
    fireEvent.click(button!);
    expect(onLoadEarlier).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });

  it("shows the date of the lines already shown once their day is over", () => {
    vi.useFakeTimers();
    try {
      const evening = new Date(2026, 11, 3, 23, 58).getTime();
      vi.setSystemTime(evening);
      const first: ChatMessage = { id: "m1", from: "buddy", body: "late", ts: evening };
      const { container, rerender } = show({ messages: [first] });
      expect(container.textContent).toContain("23:58");
      expect(container.textContent).not.toContain("03/12/2026");
      vi.setSystemTime(new Date(2026, 11, 4, 0, 1).getTime());
      const second: ChatMessage = { id: "m2", from: "buddy", body: "early", ts: Date.now() };
      rerender(<ChatMessageList {...base} messages={[first, second]} />);
      expect(screen.getAllByTestId("chat-message")[0]!.textContent).toContain("03/12/2026 23:58");
    } finally {
      vi.useRealTimers();
    }
  });

  it("isolates the name in nudge and typing lines, so an override in it stays inside", () => {
    const name = "\u202eEve";
    const nudges: ChatMessage[] = [
      { id: "n1", from: "system", body: "", ts: 1, system: { kind: "nudgeIn", name } },
      { id: "n2", from: "system", body: "", ts: 2, system: { kind: "nudgeOut", name } },
    ];
    const { container } = show({ messages: nudges, buddyName: name, theirTyping: true });
    const isolated = [...container.querySelectorAll("bdi")].map((bdi) => [bdi.textContent, bdi.parentElement!.textContent]);
    expect(isolated).toEqual([
      [name, `${name} nudged you`],
      [name, `You nudged ${name}`],
      [name, `${name} is typing…`],
    ]);
  });

  it("keeps the typing line's place and fills it while the buddy types", () => {
    const { container, rerender } = show({ buddyName: "" });
    const line = container.querySelector('[aria-live="polite"]') as HTMLElement;
    expect(line.style.height).toBe("20px");
    expect(line.textContent).toBe("");
    rerender(<ChatMessageList {...base} buddyName="" theirTyping />);
    expect(line.textContent).toBe("Buddy is typing…");
  });

  describe("a long conversation", () => {
    const line = (n: number): ChatMessage => ({ id: `m${n}`, from: "buddy", body: `line ${n}`, ts: 0 });
    const lines = (n: number) => Array.from({ length: n }, (_, i) => line(i));
    const drawn = () => screen.queryAllByTestId("chat-message").map((row) => row.textContent!.replace("Bo says:", ""));
    const bodies = (messages: ChatMessage[]) => messages.map((m) => m.body);
    const earlier = () => screen.queryByRole("button", { name: "Load earlier messages" });

    // jsdom lays nothing out: every drawn line is 30 px high, the view 300 px.
    const showLaidOut = (messages: ChatMessage[]) => {
      const listRef = { current: null as HTMLDivElement | null };
      const view = show({ messages, listRef });
      const list = listRef.current!;
      Object.defineProperty(list, "scrollHeight", { get: () => 30 * list.querySelectorAll("[data-testid=chat-message]").length });
      Object.defineProperty(list, "clientHeight", { get: () => 300 });
      const scrollTo = (top: number) => {
        list.scrollTop = top;
        fireEvent.scroll(list);
      };
      const rerender = (next: ChatMessage[]) => view.rerender(<ChatMessageList {...base} listRef={listRef} messages={next} />);
      return { list, scrollTo, rerender };
    };

    it("draws the newest lines, and every line stays reachable through Load earlier before history is asked for", () => {
      const onLoadEarlier = vi.fn();
      const messages = lines(2 * TAIL_PAGE + 50);
      show({ messages, hasMoreOlder: true, onLoadEarlier });
      expect(drawn()).toEqual(bodies(messages.slice(-TAIL_PAGE)));
      fireEvent.click(earlier()!);
      expect(drawn()).toEqual(bodies(messages.slice(-2 * TAIL_PAGE)));
      fireEvent.click(earlier()!);
      expect(drawn()).toEqual(bodies(messages));
      expect(onLoadEarlier).not.toHaveBeenCalled();
      // Everything the window holds is drawn: now the button asks for older history.
      fireEvent.click(earlier()!);
      expect(onLoadEarlier).toHaveBeenCalledTimes(1);
    });

    it("offers the lines not drawn even when no older history exists, and lets new lines push old ones out of the drawing only", () => {
      const messages = lines(TAIL_PAGE);
      const { rerender } = show({ messages });
      expect(earlier()).toBeNull();
      const more = [...messages, line(TAIL_PAGE)];
      rerender(<ChatMessageList {...base} messages={more} />);
      expect(drawn()).toEqual(bodies(more.slice(1)));
      fireEvent.click(earlier()!);
      expect(drawn()).toEqual(bodies(more));
      expect(earlier()).toBeNull();
    });

    it("draws earlier lines when the user scrolls up near the top, keeping the view where it was", () => {
      const messages = lines(3 * TAIL_PAGE);
      const { list, scrollTo } = showLaidOut(messages);

      scrollTo(2700); // the bottom, where the window puts it; moving down draws nothing
      scrollTo(1000);
      expect(drawn()).toHaveLength(TAIL_PAGE);
      scrollTo(200);
      expect(drawn()).toEqual(bodies(messages.slice(-2 * TAIL_PAGE)));
      // The 100 lines added above push the view down by their height: the same lines stay in view.
      expect(list.scrollTop).toBe(200 + 30 * TAIL_PAGE);
      scrollTo(3100);
      scrollTo(100);
      expect(drawn()).toEqual(bodies(messages));
    });

    it("goes on drawing earlier lines while the view is held at the top, where the view's re-placing is undone before its scroll event", () => {
      const messages = lines(3 * TAIL_PAGE);
      const { scrollTo } = showLaidOut(messages);
      scrollTo(2700);
      scrollTo(0);
      expect(drawn()).toHaveLength(2 * TAIL_PAGE);
      // Held at the top: the only scroll event after the re-placing finds the view at 0 again.
      scrollTo(0);
      expect(drawn()).toEqual(bodies(messages));
    });

    it("keeps its first drawn line while the user is away from the end, wherever lines arrive; slides again back at the end", () => {
      const older = Array.from({ length: 20 }, (_, i) => ({ ...line(i), id: `old${i}`, body: `old ${i}` }));
      const messages = lines(150);
      const { list, scrollTo, rerender } = showLaidOut(messages);
      scrollTo(2700);
      scrollTo(1000); // away from the end, far from the top: nothing more is drawn
      const steps = [
        [...messages, line(150), line(151)], // new lines after it
        [...older, ...messages, line(150), line(151)], // history before it
        [...older, ...messages.slice(0, 70), line(500), ...messages.slice(70), line(150), line(151)], // a gap filled
      ];
      for (const step of steps) {
        rerender(step);
        expect(drawn()[0]).toBe("line 50");
        expect(drawn()).toEqual(bodies(step.slice(step.indexOf(messages[50]))));
      }
      scrollTo(list.scrollHeight - list.clientHeight);
      const more = [...steps[2], line(152)];
      rerender(more);
      expect(drawn()[0]).toBe("line 51");
    });

    it("draws exactly the model's lines, in order, when lines share an id", () => {
      const nudge = (ts: number): ChatMessage => ({ id: `sys:nudge:in:7:${ts}`, from: "system", body: "", ts, system: { kind: "nudgeIn", name: "Bo" } });
      const rows = () => Array.from(screen.getAllByTestId("chat-message")[0]!.parentElement!.children, (row) => row.textContent);
      const texts = (messages: ChatMessage[]) => messages.map((m) => (m.system ? "Bo nudged you" : `Bo says:${m.body}`));
      const steps: ChatMessage[][] = [
        [line(1), nudge(5)],
        [line(1), nudge(5), nudge(5)],
        [line(0), line(1), nudge(5), nudge(5), line(6)],
        [line(0), nudge(5), line(6)],
      ];
      const { rerender } = show({ messages: steps[0] });
      for (const messages of steps) {
        rerender(<ChatMessageList {...base} messages={messages} />);
        expect(rows()).toEqual(texts(messages));
      }
    });
  });

  it("shows at most the bounded part of a long body", () => {
    const body = "x".repeat(SHOWN_LIMIT.body + 5);
    show({ messages: [{ id: "m", from: "buddy", body, ts: 0 }] });
    expect(screen.getByTestId("chat-message").textContent).toBe(`Bo says:${"x".repeat(SHOWN_LIMIT.body)}…`);
  });
});
