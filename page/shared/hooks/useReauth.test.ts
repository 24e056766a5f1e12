import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useReauth, type ReauthOptions } from "./useReauth";

function mount(overrides: Partial<ReauthOptions> = {}) {
  const options = {
    submitCredentials: vi.fn(async () => {}),
    formatError: vi.fn((error: unknown) => `shown: ${(error as Error).message}`),
    onBeforeOpen: vi.fn(),
    onSuccess: vi.fn(),
    ...overrides,
  };
  const hook = renderHook(() => useReauth(options));
  return { options, hook, state: () => hook.result.current };
}

describe("useReauth", () => {
  it("opens once with the reason and keeps a typed e-mail", () => {
    const { options, state } = mount();
    act(() => state().setEmail("typed@x.y"));
    act(() => state().setPassword("old"));
    act(() => state().setError("old error"));
    act(() => state().requestOpen("http 401 /me", "prefill@x.y"));
    expect(state()).toMatchObject({ open: true, reason: "http 401 /me", email: "typed@x.y", password: "", error: "" });
    expect(state().isOpenRef.current).toBe(true);
    act(() => state().setPassword("typing"));
    act(() => state().requestOpen("ws 1008 bad token", "other@x.y"));
    expect(options.onBeforeOpen).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ reason: "http 401 /me", password: "typing" });
  });

  it("of requests made before the view updates, takes the first one's reason", () => {
    const { options, state } = mount();
    act(() => {
      state().requestOpen("first", "a@x.y");
      state().requestOpen("second");
    });
    expect(options.onBeforeOpen).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ open: true, reason: "first", email: "a@x.y" });
  });

  it("dismisses keeping the e-mail and the error", async () => {
    const { state } = mount({ submitCredentials: vi.fn(async () => Promise.reject(new Error("no"))) });
    act(() => state().requestOpen("r", "a@x.y"));
    act(() => state().setPassword("pw"));
    await act(() => state().submit());
    act(() => state().dismiss());
    expect(state()).toMatchObject({ open: false, email: "a@x.y", error: "shown: no", password: "", reason: "" });
  });

  it.each([
    ["an e-mail of blanks", "   ", "pw"],
    ["no password", "a@x.y", ""],
  ])("does nothing but clear the error on a submit with %s", async (_name, email, password) => {
    const { options, state } = mount();
    act(() => state().requestOpen("r"));
    act(() => {
      state().setEmail(email);
      state().setPassword(password);
      state().setError("stale");
    });
    await act(() => state().submit());
    expect(options.submitCredentials).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ open: true, error: "", loading: false });
  });

  it("shows a refusal and stays open", async () => {
    const { options, state } = mount({ submitCredentials: vi.fn(async () => Promise.reject(new Error("Invalid"))) });
    act(() => state().requestOpen("r"));
    act(() => {
      state().setEmail(" a@x.y ");
      state().setPassword(" pw ");
    });
    await act(() => state().submit());
    expect(options.submitCredentials).toHaveBeenCalledWith("a@x.y", " pw ");
    expect(state()).toMatchObject({ open: true, error: "shown: Invalid", loading: false, password: " pw ", email: " a@x.y " });
    expect(options.onSuccess).not.toHaveBeenCalled();
  });

  it("closes before onSuccess runs and stays closed when it fails", async () => {
    let seenDuringSuccess: boolean | null = null;
    let loadingWhileSubmitting = false;
    const { state } = mount({
      submitCredentials: vi.fn(async () => {
        loadingWhileSubmitting = true;
      }),
      onSuccess: vi.fn(async () => {
        seenDuringSuccess = state().isOpenRef.current;
        throw new Error("refresh failed");
      }),
    });
    act(() => state().requestOpen("r", "a@x.y"));
    act(() => state().setPassword("pw"));
    await act(() => state().submit());
    expect(loadingWhileSubmitting).toBe(true);
    expect(seenDuringSuccess).toBe(false);
    expect(state()).toMatchObject({ open: false, loading: false, error: "", password: "", reason: "", email: "a@x.y" });
  });

  it("opens again when asked from inside onSuccess", async () => {
    const { state } = mount({ onSuccess: vi.fn(async () => state().requestOpen("ws 1008 bad token")) });
    act(() => state().requestOpen("r", "a@x.y"));
    act(() => state().setPassword("pw"));
    await act(() => state().submit());
    expect(state()).toMatchObject({ open: true, reason: "ws 1008 bad token" });
  });
});
