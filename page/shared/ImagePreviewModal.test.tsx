import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ImagePreviewModal } from "./ImagePreviewModal";

const preview = { src: "blob:olva://localhost/1", filename: "cat.png" };

afterEach(cleanup);

describe("ImagePreviewModal", () => {
  it("shows nothing and ignores Escape without a preview", () => {
    const onClose = vi.fn();
    const { container } = render(<ImagePreviewModal preview={null} onClose={onClose} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(container.innerHTML).toBe("");
    expect(onClose).not.toHaveBeenCalled();
  });

  it("shows the image and closes once on Escape", async () => {
    const onClose = vi.fn();
    render(<ImagePreviewModal preview={preview} onClose={onClose} />);
    const image = await screen.findByRole("img", { name: "cat.png" });
    expect(image.getAttribute("src")).toBe(preview.src);
    fireEvent.keyDown(window, { key: "Enter" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on a click on the backdrop but not on the image", async () => {
    const onClose = vi.fn();
    render(<ImagePreviewModal preview={preview} onClose={onClose} />);
    fireEvent.click(await screen.findByRole("img", { name: "cat.png" }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("image-preview-backdrop"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stops listening when the preview goes away", async () => {
    const onClose = vi.fn();
    const { rerender } = render(<ImagePreviewModal preview={preview} onClose={onClose} />);
    await screen.findByRole("img");
    rerender(<ImagePreviewModal preview={null} onClose={onClose} />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("img")).toBeNull();
  });
});
