import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ChatComposer, type ChatComposerProps } from "./ChatComposer";
import { EMOTICON_PANEL_ITEMS, pastedImageFiles } from "./composerRules";
import { renderWithI18n } from "./renderWithI18n";
import { textPresentedPictographs } from "../testing/pictographs";

afterEach(cleanup);

const png = (name: string, type = "image/png") => new File([new Uint8Array([1, 2])], name, { type });
const actions = () => ({
  onAddFiles: vi.fn(),
  onRemovePendingFile: vi.fn(),
  onSend: vi.fn(),
  onNudge: vi.fn(),
  onTypingChange: vi.fn(),
});

function show(props: Partial<ChatComposerProps> = {}) {
  const spies = actions();
  const all: ChatComposerProps = {
    text: "",
    setText: vi.fn(),
    sending: false,
    isAuthed: true,
    nudging: false,
    canSend: false,
    pendingFiles: [],
    buddyOffline: false,
    fileInputRef: { current: null },
    ...spies,
    ...props,
  };
  renderWithI18n(<ChatComposer {...all} />);
  return { ...spies, setText: all.setText };
}

/** The composer with its text held as the window holds it. */
function Holder(props: Partial<ChatComposerProps>) {
  const [text, setText] = useState("");
  return (
    <ChatComposer
      {...actions()}
      sending={false}
      isAuthed
      nudging={false}
      canSend={text.trim() !== ""}
      pendingFiles={[]}
      buddyOffline={false}
      fileInputRef={{ current: null }}
      {...props}
      text={text}
      setText={setText}
    />
  );
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const field = () => screen.getByRole("textbox") as HTMLTextAreaElement;

describe("composer buttons", () => {
  it.each([
    // state                                           attach  nudge  emoji  field  send   remove  send tooltip
    [{}, true, true, true, true, false, true, "Type a message and ensure connection"],
    [{ canSend: true }, true, true, true, true, true, true, "Send message"],
    [{ buddyOffline: true }, true, true, true, true, false, true, "Buddy is offline (messages are not stored)"],
    [{ buddyOffline: true, canSend: true }, true, true, true, true, true, true, "Send message"],
    [{ isAuthed: false }, false, false, false, false, false, true, "Not logged in"],
    [{ isAuthed: false, buddyOffline: true }, false, false, false, false, false, true, "Not logged in"],
    [{ sending: true }, false, false, false, false, false, false, "Type a message and ensure connection"],
    [{ nudging: true, canSend: true }, true, false, true, true, true, true, "Send message"],
  ])("%j", (state, attach, nudge, emoji, text, send, remove, tooltip) => {
    show({ ...state, pendingFiles: [png("a.png")] });
    const enabled = (element: HTMLButtonElement | HTMLTextAreaElement) => !element.disabled;
    expect([
      enabled(button("Attach image (or paste)")),
      enabled(button("Nudge")),
      enabled(button("Insert emoticon")),
      enabled(field()),
      enabled(button("Send")),
      enabled(button("Remove")),
    ]).toEqual([attach, nudge, emoji, text, send, remove]);
    expect(button("Send").title).toBe(tooltip);
  });

  it("draws every pictograph of its buttons as colour emoji", () => {
    show({ pendingFiles: [png("a.png")] });
    expect(screen.getAllByRole("button").flatMap((b) => textPresentedPictographs(b.textContent ?? ""))).toEqual([]);
  });

  it("names the nudge button's state while the window shakes", () => {
    show({ nudging: true });
    expect(button("Nudge").title).toBe("Nudging…");
  });

  it("shows one chip per pending file and removes by index", () => {
    const { onRemovePendingFile } = show({ pendingFiles: [png("a.png"), png("b.png")] });
    expect(screen.getAllByTestId("chat-pending-file").map((chip) => chip.textContent)).toEqual(["a.png×", "b.png×"]);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove" })[1]!);
    expect(onRemovePendingFile).toHaveBeenCalledWith(1);
  });

  it("hands chosen files on and resets the chooser", () => {
    const { onAddFiles } = show();
    const input = screen.getByTestId("chat-file-input") as HTMLInputElement;
    fireEvent.change(input, { target: { files: [png("a.png")] } });
    expect(onAddFiles).toHaveBeenCalledWith([expect.objectContaining({ name: "a.png" })]);
    expect(input.value).toBe("");
  });
});

describe("the text field", () => {
  it("sends on Enter, breaks the line on Shift+Enter", () => {
    const { onSend } = show();
    expect(fireEvent.keyDown(field(), { key: "Enter", shiftKey: true })).toBe(true);
    expect(onSend).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(field(), { key: "Enter" })).toBe(false);
    expect(onSend).toHaveBeenCalledTimes(1);
  });

  it("replaces emoticons as the user types and reports the change", () => {
    const onTypingChange = vi.fn();
    renderWithI18n(<Holder onTypingChange={onTypingChange} />);
    fireEvent.change(field(), { target: { value: "hi :)" } });
    expect(field().value).toBe("hi 😀");
    expect(onTypingChange).toHaveBeenCalledTimes(1);
  });

  it("takes only the images of a paste", () => {
    const { onAddFiles } = show();
    const items = [
      { kind: "string", type: "text/plain", getAsFile: () => null },
      { kind: "file", type: "image/png", getAsFile: () => png("blob") },
    ];
    vi.spyOn(Date, "now").mockReturnValue(1234);
    const allowed = fireEvent.paste(field(), { clipboardData: { items } });
    vi.restoreAllMocks();
    expect(allowed).toBe(false);
    expect(onAddFiles.mock.calls[0]![0].map((f: File) => f.name)).toEqual(["pasted-1234.png"]);
    // Text alone pastes as usual.
    expect(fireEvent.paste(field(), { clipboardData: { items: [items[0]] } })).toBe(true);
    expect(onAddFiles).toHaveBeenCalledTimes(1);
  });
});

describe("pasted image names", () => {
  it.each([
    ["a screenshot", "blob", "image/png", "pasted-77.png"],
    ["an unnamed image", "", "image/jpeg", "pasted-77.jpeg"],
    ["a compound subtype", "", "image/svg+xml", "pasted-77.svg+xml"],
    ["a named file keeps its name", "cat.gif", "image/gif", "cat.gif"],
  ])("%s", (_, name, type, expected) => {
    const [file] = pastedImageFiles([{ type, getAsFile: () => png(name, type) }], 77);
    expect(file!.name).toBe(expected);
    expect(file!.type).toBe(type);
  });

  it("skips items without a file and gives an untyped file the png type", () => {
    const untyped = new File([new Uint8Array([1])], "blob");
    const files = pastedImageFiles(
      [
        { type: "image/png", getAsFile: () => null },
        { type: "image/", getAsFile: () => untyped },
      ],
      77,
    );
    expect(files.map((f) => [f.name, f.type])).toEqual([["pasted-77.png", "image/png"]]);
  });
});

describe("emoticon panel", () => {
  it("offers every emoji once, the rules' first", () => {
    expect(new Set(EMOTICON_PANEL_ITEMS).size).toBe(EMOTICON_PANEL_ITEMS.length);
    expect(EMOTICON_PANEL_ITEMS.slice(0, 2)).toEqual(["❤️", "😀"]);
  });

  it("appends the chosen emoji at the end, closes, and does not count as typing", () => {
    const onTypingChange = vi.fn();
    renderWithI18n(<Holder onTypingChange={onTypingChange} />);
    fireEvent.change(field(), { target: { value: "hi" } });
    fireEvent.click(button("Insert emoticon"));
    fireEvent.click(screen.getByRole("menuitem", { name: "😘" }));
    expect(field().value).toBe("hi😘");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onTypingChange).toHaveBeenCalledTimes(1);
  });

  it("closes on a press outside and on a second click of its button", () => {
    renderWithI18n(<Holder />);
    fireEvent.click(button("Insert emoticon"));
    act(() => void fireEvent.mouseDown(document.body));
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(button("Insert emoticon"));
    fireEvent.mouseDown(button("Insert emoticon"));
    fireEvent.click(button("Insert emoticon"));
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
