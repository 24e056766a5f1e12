import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { InlineEditableText } from "./InlineEditableText";

afterEach(cleanup);

function renderEditor(value: string) {
  const onCommit = vi.fn();
  const view = render(<InlineEditableText value={value} onCommit={onCommit} placeholder="Set now playing…" title="Edit" prefix="♫ " />);
  return { onCommit, view };
}

const line = () => screen.getByTitle("Edit");
const field = () => screen.getByRole("textbox");

describe("InlineEditableText", () => {
  it.each([
    // value, typed draft (null: leave as started), how it ends, expected commit (null: none)
    ["Song", "Other song", "Enter", "Other song"],
    ["Song", "  Other song  ", "blur", "Other song"],
    ["Song", "  Song ", "Enter", null],
    ["Song", null, "blur", null],
    ["Song", "", "Enter", ""],
    ["   ", "  ", "blur", null],
    ["Song", "Other song", "Escape", null],
  ])("value %j, draft %j, ended by %s commits %j", (value, draft, end, expected) => {
    const { onCommit } = renderEditor(value);
    fireEvent.click(line());
    if (draft !== null) fireEvent.change(field(), { target: { value: draft } });
    if (end === "blur") fireEvent.blur(field());
    else fireEvent.keyDown(field(), { key: end });
    if (expected === null) expect(onCommit).not.toHaveBeenCalled();
    else expect(onCommit.mock.calls).toEqual([[expected]]);
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("starts editing from the value with the field focused and selected", () => {
    renderEditor("Song");
    fireEvent.click(line());
    const input = field() as HTMLInputElement;
    expect(input.value).toBe("Song");
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 4]);
  });

  it.each([
    ["Enter", "Enter", ["New"]],
    [" ", "Escape", []],
  ])("from the keyboard: %j on the line starts editing, %s ends it and gives the focus back to the line", (startKey, endKey, commits) => {
    const { onCommit } = renderEditor("Song");
    const shown = screen.getByRole("button", { name: "♫ Song" });
    expect(shown.tabIndex).toBe(0);
    shown.focus();
    fireEvent.keyDown(shown, { key: startKey });
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: "New" } });
    fireEvent.keyDown(field(), { key: endKey });
    expect(onCommit.mock.calls).toEqual(commits.map((text) => [text]));
    expect(document.activeElement).toBe(line());
  });

  it("starts again from the value after Escape", () => {
    renderEditor("Song");
    fireEvent.click(line());
    fireEvent.change(field(), { target: { value: "typed" } });
    fireEvent.keyDown(field(), { key: "Escape" });
    fireEvent.click(line());
    expect((field() as HTMLInputElement).value).toBe("Song");
  });

  it("commits once when Enter is followed by the blur of the removed field", () => {
    const { onCommit } = renderEditor("Song");
    fireEvent.click(line());
    const input = field();
    fireEvent.change(input, { target: { value: "New" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    expect(onCommit).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Song", "♫ Song", "0.78"],
    ["  ", "♫ Set now playing…", "0.55"],
    ["  padded ", "♫   padded ", "0.78"],
  ])("shows %j as %j at opacity %s", (value, text, opacity) => {
    renderEditor(value);
    expect(line().textContent).toBe(text);
    expect(line().style.opacity).toBe(opacity);
  });
});
