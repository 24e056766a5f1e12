import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Invite } from "../../shared";
import { createInvite, listMyInvites, revokeInvite } from "../../shared";
import { InvitesDialog } from "./InvitesDialog";
import { deferred } from "./testing/deferred";
import { renderWithI18n } from "./testing/renderWithI18n";

vi.mock("../../shared", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../shared")>()),
  listMyInvites: vi.fn(),
  createInvite: vi.fn(),
  revokeInvite: vi.fn(),
}));

const later = () => new Date(Date.now() + 3 * 3600_000).toISOString();
const earlier = () => new Date(Date.now() - 60_000).toISOString();
const live = (code: string): Invite => ({ code, expiresAt: later() });

const writeText = vi.fn<(text: string) => Promise<void>>();

async function renderDialog(open = true) {
  const onClose = vi.fn();
  const view = await renderWithI18n(<InvitesDialog open={open} onClose={onClose} />);
  const setOpen = (next: boolean) => view.rerender(<InvitesDialog open={next} onClose={onClose} />);
  return { onClose, setOpen };
}

const flush = () => act(async () => {});
const generateButton = () => screen.getByRole("button", { name: "Generate new code" }) as HTMLButtonElement;

beforeEach(() => {
  writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  vi.mocked(listMyInvites).mockReset().mockResolvedValue([]);
  vi.mocked(createInvite).mockReset();
  vi.mocked(revokeInvite).mockReset().mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("InvitesDialog", () => {
  it("splits the list into active and history and counts only the active ones", async () => {
    vi.mocked(listMyInvites).mockResolvedValue([
      live("LIVE-1"),
      { code: "USED-1", usedAt: earlier(), usedByName: "Ann" },
      { code: "OLD-1", expiresAt: earlier() },
      { code: "FOREVER" },
    ]);
    await renderDialog();
    expect(await screen.findByText("Active")).toBeTruthy();
    expect(screen.getByText("History")).toBeTruthy();
    expect(screen.getByText("2 of 5 active")).toBeTruthy();
    expect(screen.getByText("Used by Ann")).toBeTruthy();
    expect(screen.getByText("Expires in 2 hours")).toBeTruthy();
    // Only the two live rows can be copied or revoked.
    expect(screen.getAllByRole("button", { name: "Copy" })).toHaveLength(2);
    expect(screen.getAllByRole("button", { name: "Revoke" })).toHaveLength(2);
    expect(generateButton().disabled).toBe(false);
  });

  it("disables generating at five active invites until one is revoked", async () => {
    vi.mocked(listMyInvites).mockResolvedValue([
      ...["A", "B", "C", "D", "E"].map(live),
      { code: "USED", usedAt: earlier() },
      { code: "OLD", expiresAt: earlier() },
    ]);
    await renderDialog();
    await screen.findByText("5 of 5 active");
    expect(generateButton().disabled).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: "Revoke" })[0]);
    await screen.findByText("4 of 5 active");
    expect(revokeInvite).toHaveBeenCalledWith("A");
    expect(generateButton().disabled).toBe(false);
  });

  it("puts a new code first, copies it and marks it copied for 1500 ms", async () => {
    vi.useFakeTimers();
    vi.mocked(listMyInvites).mockResolvedValue([live("OLD-CODE")]);
    vi.mocked(createInvite).mockResolvedValue(live("NEW-CODE"));
    await renderDialog();
    await flush();
    fireEvent.click(generateButton());
    await flush();
    expect(screen.getAllByText(/-CODE$/).map((node) => node.textContent)).toEqual(["NEW-CODE", "OLD-CODE"]);
    expect(writeText).toHaveBeenCalledWith("NEW-CODE");
    expect(screen.getAllByRole("button", { name: /Cop/ }).map((button) => button.textContent)).toEqual(["Copied!", "Copy"]);
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(screen.queryByRole("button", { name: "Copied!" })).toBeNull();
  });

  it("moves the mark to a second code, which the first timer leaves alone", async () => {
    vi.useFakeTimers();
    vi.mocked(listMyInvites).mockResolvedValue([live("FIRST"), live("SECOND")]);
    await renderDialog();
    await flush();
    const [first, second] = screen.getAllByRole("button", { name: "Copy" });
    fireEvent.click(first);
    await flush();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    fireEvent.click(second);
    await flush();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getAllByRole("button", { name: /Cop/ }).map((button) => button.textContent)).toEqual(["Copy", "Copied!"]);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getAllByRole("button", { name: /Cop/ }).map((button) => button.textContent)).toEqual(["Copy", "Copy"]);
  });

  it("shows failures in the user's words, a server's own text as it came, and ignores a failing clipboard", async () => {
    vi.mocked(listMyInvites).mockResolvedValue([live("KEEP")]);
    await renderDialog();
    await screen.findByText("KEEP");

    writeText.mockRejectedValue(new Error("denied"));
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await flush();
    expect(screen.queryByText("Copied!")).toBeNull();

    vi.mocked(createInvite).mockRejectedValue(new Error("409 You already have 5 active invites"));
    fireEvent.click(generateButton());
    expect(await screen.findByText("409 You already have 5 active invites")).toBeTruthy();

    vi.mocked(revokeInvite).mockRejectedValue(new Error("Load failed"));
    fireEvent.click(screen.getByRole("button", { name: "Revoke" }));
    expect(await screen.findByText("Can’t connect to the server. Check your network and try again.")).toBeTruthy();
    expect(screen.getByText("KEEP")).toBeTruthy();
  });

  it("reloads on every opening, clears the error, and drops a reply that comes after closing", async () => {
    vi.mocked(listMyInvites).mockRejectedValueOnce(new Error("502 Bad Gateway"));
    const { setOpen } = await renderDialog();
    expect(await screen.findByText("The server is having problems right now. Try again soon.")).toBeTruthy();
    expect(screen.getByText("No invites yet. Generate one to share.")).toBeTruthy();

    const late = deferred<Invite[]>();
    vi.mocked(listMyInvites).mockReturnValueOnce(late.promise);
    setOpen(false);
    setOpen(true);
    expect(screen.queryByText("The server is having problems right now. Try again soon.")).toBeNull();
    expect(screen.getByText("…")).toBeTruthy();
    setOpen(false);

    vi.mocked(listMyInvites).mockResolvedValueOnce([live("FRESH")]);
    setOpen(true);
    expect(await screen.findByText("FRESH")).toBeTruthy();
    late.resolve([live("LATE")]);
    await flush();
    expect(screen.queryByText("LATE")).toBeNull();
    expect(screen.getByText("FRESH")).toBeTruthy();
    expect(listMyInvites).toHaveBeenCalledTimes(3);
  });

  it("removes every invite with a revoked code", async () => {
    vi.mocked(listMyInvites).mockResolvedValue([live("TWICE"), live("OTHER"), live("TWICE")]);
    await renderDialog();
    await screen.findByText("OTHER");
    fireEvent.click(screen.getAllByRole("button", { name: "Revoke" })[0]);
    await flush();
    expect(screen.queryByText("TWICE")).toBeNull();
    expect(screen.getByText("OTHER")).toBeTruthy();
  });
});
