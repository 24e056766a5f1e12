import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { listMyInvites, type PendingRequest } from "../../shared";
import { AddBuddyDialog } from "./AddBuddyDialog";
import { InvitesDialog } from "./InvitesDialog";
import { Modal } from "./Modal";
import { PendingRequestsDialog } from "./PendingRequestsDialog";
import { ReauthDialog, type ReauthDialogProps } from "./ReauthDialog";
import { renderWithI18n } from "./testing/renderWithI18n";

vi.mock("../../shared", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../shared")>()),
  listMyInvites: vi.fn(),
}));

const pending: PendingRequest[] = [
  { userId: 7, displayName: "Eve", imId: "777 000 111" },
  { userId: 8, displayName: "Mallory", imId: "888 000 111", requestDirection: "outgoing" },
];

function reauthProps(over: Partial<ReauthDialogProps> = {}): ReauthDialogProps {
  return {
    open: true,
    email: "me@example.com",
    password: "secret",
    loading: false,
    reason: "",
    error: "",
    onEmailChange: vi.fn(),
    onPasswordChange: vi.fn(),
    onSubmit: vi.fn(),
    onLogout: vi.fn(),
    ...over,
  };
}

beforeEach(() => {
  vi.mocked(listMyInvites).mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const backdropOf = (name: string) => screen.getByRole("dialog", { name }).parentElement!;

describe("overlays", () => {
  // Whatever closes the overlay is the spy; the re-login dialog has nothing that a backdrop could call.
  it.each<[string, (close: () => void) => ReactElement, string, string, boolean]>([
    ["re-login", (close) => <ReauthDialog {...reauthProps({ onLogout: close, onSubmit: close })} />, "Session expired", "10000", false],
    ["modal", (close) => <Modal open title="Settings" onClose={close} />, "Settings", "9999", true],
    ["pending requests", (close) => <PendingRequestsDialog open pending={[]} onClose={close} onAccept={vi.fn()} onDecline={vi.fn()} />, "Pending requests", "9999", true],
    ["invites", (close) => <InvitesDialog open onClose={close} />, "Invite a friend", "1000", true],
    ["add buddy", (close) => <AddBuddyDialog open value="" onChange={vi.fn()} onClose={close} onSubmit={vi.fn()} />, "Add buddy", "", true],
  ])("%s: its level and its backdrop rule", async (_name, make, label, zIndex, closes) => {
    const close = vi.fn();
    await renderWithI18n(make(close));
    const backdrop = backdropOf(label);
    expect(backdrop.style.zIndex).toBe(zIndex);
    fireEvent.mouseDown(screen.getByRole("dialog", { name: label }));
    expect(close).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.keyDown(backdrop, { key: "Escape" });
    expect(close).toHaveBeenCalledTimes(closes ? 1 : 0);
  });
});

describe("ReauthDialog", () => {
  it("cannot be dismissed: no close button, backdrop and Escape do nothing", async () => {
    const props = reauthProps();
    await renderWithI18n(<ReauthDialog {...props} />);
    fireEvent.mouseDown(backdropOf("Session expired"));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Session expired" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /close|×|X/i })).toBeNull();
    expect(props.onLogout).not.toHaveBeenCalled();
  });

  it.each([
    ["filled in", {}, false, "Log in"],
    ["a blank e-mail", { email: "   " }, true, "Log in"],
    ["an empty password", { password: "" }, true, "Log in"],
    ["a blank password is still a password", { password: " " }, false, "Log in"],
    ["loading", { loading: true }, true, "Logging in…"],
  ])("with %s the sign-in button disabled is %s", async (_name, over, disabled, text) => {
    await renderWithI18n(<ReauthDialog {...reauthProps(over)} />);
    const button = screen.getByRole("button", { name: text }) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
  });

  it("disables the fields and log-out while loading", async () => {
    await renderWithI18n(<ReauthDialog {...reauthProps({ loading: true })} />);
    expect((screen.getByLabelText("Email") as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByLabelText("Password") as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Log out" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("submits on Enter in the password field even with a blank e-mail, and reports edits", async () => {
    const props = reauthProps({ email: "" });
    await renderWithI18n(<ReauthDialog {...props} />);
    fireEvent.keyDown(screen.getByLabelText("Password"), { key: "Enter" });
    expect(props.onSubmit).toHaveBeenCalledTimes(1);
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "a@b.c" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "pw" } });
    expect(props.onEmailChange).toHaveBeenCalledWith("a@b.c");
    expect(props.onPasswordChange).toHaveBeenCalledWith("pw");
    fireEvent.click(screen.getByRole("button", { name: "Log out" }));
    expect(props.onLogout).toHaveBeenCalledTimes(1);
  });

  it("shows the reason and the error, and focuses the password once drawn", async () => {
    vi.useFakeTimers();
    await renderWithI18n(<ReauthDialog {...reauthProps({ reason: "http 401 /buddies", error: "Wrong password" })} />);
    expect(screen.getByText("Reason: http 401 /buddies")).toBeTruthy();
    expect(screen.getByText("Wrong password")).toBeTruthy();
    expect(document.activeElement).not.toBe(screen.getByLabelText("Password"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(document.activeElement).toBe(screen.getByLabelText("Password"));
  });
});

describe("PendingRequestsDialog", () => {
  it("lists requests with answers to incoming ones and closes by its button", async () => {
    const onAccept = vi.fn();
    const onDecline = vi.fn();
    const onClose = vi.fn();
    await renderWithI18n(<PendingRequestsDialog open pending={pending} onClose={onClose} onAccept={onAccept} onDecline={onDecline} />);
    expect(screen.getByText("Incoming request")).toBeTruthy();
    expect(screen.getByText("Request sent")).toBeTruthy();
    expect(screen.getByText("Sent")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Accept" }));
    fireEvent.click(screen.getByRole("button", { name: "Decline" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect([onAccept.mock.calls, onDecline.mock.calls, onClose.mock.calls.length]).toEqual([[[7]], [[7]], 1]);
  });

  it("says so when there are none, in Danish too", async () => {
    await renderWithI18n(<PendingRequestsDialog open pending={[]} onClose={vi.fn()} onAccept={vi.fn()} onDecline={vi.fn()} />, "da");
    expect(screen.getByText("Ingen afventende anmodninger.")).toBeTruthy();
  });
});

describe("AddBuddyDialog", () => {
  it("asks for an IM ID, focuses its field and submits on Enter or the button", async () => {
    const onSubmit = vi.fn();
    const onChange = vi.fn();
    const onClose = vi.fn();
    await renderWithI18n(<AddBuddyDialog open value="483" onChange={onChange} onClose={onClose} onSubmit={onSubmit} />);
    expect(screen.getByText("Enter their IM ID (format: XXX XXX XXX)")).toBeTruthy();
    const field = screen.getByPlaceholderText("483 921 774");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "483 9" } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Send request" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect([onChange.mock.calls, onSubmit.mock.calls.length, onClose.mock.calls.length]).toEqual([[["483 9"]], 2, 1]);
  });

  it("draws the window's error above its panel, outside the backdrop's reach", async () => {
    const onClose = vi.fn();
    await renderWithI18n(<AddBuddyDialog open value="" error="No such user." onChange={vi.fn()} onClose={onClose} onSubmit={vi.fn()} />);
    const error = screen.getByRole("alert");
    const panel = screen.getByRole("dialog", { name: "Add buddy" });
    expect(error.textContent).toBe("No such user.");
    expect(panel.contains(error)).toBe(false);
    expect(error.compareDocumentPosition(panel) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    fireEvent.mouseDown(error);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("renders nothing while closed", async () => {
    await renderWithI18n(<AddBuddyDialog open={false} value="" onChange={vi.fn()} onClose={vi.fn()} onSubmit={vi.fn()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
