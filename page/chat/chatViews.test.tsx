import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { ChatHeader } from "./ChatHeader";
import { ChatMessageList, type ChatMessageListProps } from "./ChatMessageList";
import type { ChatMessage } from "./chatModel";
import { renderWithI18n } from "./renderWithI18n";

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
    fireEvent.click(images[0]!);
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

  it("keeps the typing line's place and fills it while the buddy types", () => {
    const { container, rerender } = show({ buddyName: "" });
    const line = container.querySelector('[aria-live="polite"]') as HTMLElement;
    expect(line.style.height).toBe("20px");
    expect(line.textContent).toBe("");
    rerender(<ChatMessageList {...base} buddyName="" theirTyping />);
    expect(line.textContent).toBe("Buddy is typing…");
  });
});
