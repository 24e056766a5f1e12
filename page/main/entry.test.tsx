import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../chat", () => ({ ChatWindow: () => <p>conversation root</p> }));
vi.mock("../group", () => ({
  GroupChatWindow: () => <p>group root</p>,
  StartGroupChatWindow: () => {
    throw new Error("start-group root failed");
  },
}));
vi.mock("./AuthGate", () => ({ AuthGate: () => <p>main route</p> }));

afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
  window.history.replaceState(null, "", "/");
  vi.restoreAllMocks();
});

describe("page entry", () => {
  it.each([
    ["/chat?buddyUserId=7", "conversation root"],
    ["/group-chat?sessionId=s1", "group root"],
    ["/start-group-chat", "Something went wrong"],
    ["/", "main route"],
    ["/index.html", "main route"],
  ])("mounts the root for %s inside the error boundary, with the desktop adapter registered", async (path, shown) => {
    vi.resetModules();
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.history.replaceState(null, "", path);
    document.body.innerHTML = '<div id="root"></div>';
    await act(async () => {
      await import("./entry");
    });
    expect(await screen.findByText(shown)).toBeTruthy();
    // The modules as the entry saw them, after the reset.
    const { getPlatform } = await import("../shared");
    expect(getPlatform()).toBe((await import("../desktop")).desktopPlatformAdapter);
  });
});
