import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { IconButton, paletteFor } from "./IconButton";
import { Modal } from "./Modal";

afterEach(cleanup);

function renderModal(open = true) {
  const onClose = vi.fn();
  render(
    <Modal open={open} title="Settings" onClose={onClose}>
      <input aria-label="inside" />
    </Modal>,
  );
  return onClose;
}

describe("Modal", () => {
  it("renders nothing while closed", () => {
    renderModal(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  const backdrop = () => screen.getByRole("dialog").parentElement!;
  const inside = () => screen.getByLabelText("inside");
  it.each([
    { name: "a press on the backdrop", act: () => fireEvent.mouseDown(backdrop()), calls: 1 },
    { name: "the X button", act: () => fireEvent.click(screen.getByRole("button", { name: "X" })), calls: 1 },
    { name: "a press inside the panel", act: () => fireEvent.mouseDown(inside()), calls: 0 },
    {
      name: "a press inside released over the backdrop",
      act: () => {
        fireEvent.mouseDown(inside());
        fireEvent.mouseUp(backdrop());
        fireEvent.click(backdrop());
      },
      calls: 0,
    },
    { name: "Escape", act: () => fireEvent.keyDown(inside(), { key: "Escape" }), calls: 0 },
  ])("$name closes it $calls time(s)", ({ act, calls }) => {
    const onClose = renderModal();
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    act();
    expect(onClose).toHaveBeenCalledTimes(calls);
  });
});

describe("IconButton", () => {
  it.each([
    [undefined, "#cfd8ea"],
    ["danger", "#fecdd3"],
    ["warning", "#cfd8ea"],
  ])("palette %s rests with the border %s", (palette, border) => {
    expect(paletteFor(palette).border).toBe(border);
  });

  it("is labelled by its title, defaults to 12 px and changes its look while hovered", () => {
    const onClick = vi.fn();
    render(
      <IconButton title="Pending requests (3)" glyph="✉" onClick={onClick} palette="danger">
        <span>3</span>
      </IconButton>,
    );
    const button = screen.getByRole("button", { name: "Pending requests (3)" });
    expect(button.textContent).toBe("✉3");
    expect(button.style.fontSize).toBe("12px");
    fireEvent.mouseEnter(button);
    expect(button.style.background).toBe("rgb(255, 228, 230)");
    fireEvent.mouseLeave(button);
    expect(button.style.background).toBe("rgb(255, 241, 242)");
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});
