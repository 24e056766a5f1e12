import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { LinkifiedText } from "./LinkifiedText";

let shell: FakeShell;
afterEach(() => {
  cleanup();
  shell.dispose();
});

describe("LinkifiedText", () => {
  it("opens a link through the main window and never navigates", async () => {
    shell = installShell({ windows: ["chat-7"] });
    const before = window.location.href;
    render(<LinkifiedText text="go to HTTPS://Example.com/x). :)" limit={100} />);
    const link = screen.getByRole("link", { name: "HTTPS://Example.com/x" });
    expect(link.getAttribute("href")).toBeNull();
    expect(link.getAttribute("title")).toBe("https://Example.com/x");
    expect(link.className).toBe("chat-link");

    fireEvent.click(link);
    fireEvent.keyDown(link, { key: "Enter" });
    await shell.settle();
    expect(shell.emitted).toEqual([
      { from: "chat-7", event: "open:url", payload: { url: "https://Example.com/x" } },
      { from: "chat-7", event: "open:url", payload: { url: "https://Example.com/x" } },
    ]);
    expect(window.location.href).toBe(before);
    expect(document.body.textContent).toBe("go to HTTPS://Example.com/x). 😀");
  });

  it("shows markup as text", () => {
    shell = installShell({ windows: ["chat-7"] });
    const { container } = render(<LinkifiedText text={'<img src=x onerror="alert(1)">'} limit={100} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe('<img src=x onerror="alert(1)">');
  });

  it("shows the text up to its limit, links and emoticons found in what is shown", () => {
    shell = installShell({ windows: ["chat-7"] });
    const { container } = render(<LinkifiedText text={`:) www.a.io ${"x".repeat(50)}`} limit={20} />);
    expect(container.textContent).toBe("😀 www.a.io xxxxxxxx…");
    expect(screen.getByRole("link", { name: "www.a.io" })).toBeTruthy();
  });
});
