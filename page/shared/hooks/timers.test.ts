import { act, fireEvent, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAutoAway } from "./useAutoAway";
import { useRemoteTyping } from "./useRemoteTyping";
import { useWakeFromSleep } from "./useWakeFromSleep";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("useAutoAway", () => {
  function mount(idleMs: number) {
    const idleMsRef = { current: idleMs };
    const onIdle = vi.fn();
    const onActivity = vi.fn();
    const hook = renderHook(() => useAutoAway({ idleMsRef, onIdle, onActivity }));
    return { idleMsRef, onIdle, onActivity, hook };
  }

  it("calls onIdle at every check from the threshold on until input comes", () => {
    const { onIdle, onActivity } = mount(300000);
    advance(298000);
    expect(onIdle).not.toHaveBeenCalled();
    advance(2000);
    expect(onIdle).toHaveBeenCalledTimes(1);
    advance(4000);
    expect(onIdle).toHaveBeenCalledTimes(3);
    fireEvent.mouseMove(window);
    expect(onActivity).toHaveBeenCalledTimes(1);
    advance(2000);
    expect(onIdle).toHaveBeenCalledTimes(3);
  });

  it("stops calling onIdle at the next check after the threshold is raised", () => {
    const { idleMsRef, onIdle } = mount(10000);
    advance(12000);
    const calls = onIdle.mock.calls.length;
    idleMsRef.current = 600000;
    advance(2000);
    expect(onIdle).toHaveBeenCalledTimes(calls);
  });

  it("counts keys, presses, touches and recorded activity, and lets go on unmount", () => {
    const { onIdle, onActivity, hook } = mount(4000);
    fireEvent.keyDown(window);
    fireEvent.mouseDown(window);
    fireEvent.touchStart(window);
    act(() => hook.result.current.recordActivity());
    expect(onActivity).toHaveBeenCalledTimes(4);
    expect(hook.result.current.lastActivityRef.current).toBe(Date.now());
    hook.unmount();
    fireEvent.keyDown(window);
    advance(10000);
    expect([onActivity.mock.calls.length, onIdle.mock.calls.length]).toEqual([4, 0]);
  });
});

describe("useWakeFromSleep", () => {
  function mount() {
    const onWake = vi.fn();
    const hook = renderHook(() => useWakeFromSleep({ onWake }));
    return { onWake, hook };
  }

  it.each([
    ["a 25 s gap", 15000, 1],
    ["a 19 s gap", 9000, 0],
    ["a gap of exactly 20 s", 10000, 0],
    ["a gap just over 20 s", 10001, 1],
  ])("treats %s between checks accordingly", (_name, jump, wakes) => {
    const { onWake } = mount();
    advance(10000);
    vi.setSystemTime(Date.now() + jump);
    advance(10000);
    expect(onWake).toHaveBeenCalledTimes(wakes);
    advance(10000);
    expect(onWake).toHaveBeenCalledTimes(wakes);
  });

  it("measures when the window becomes visible again", () => {
    const { onWake } = mount();
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    vi.setSystemTime(Date.now() + 30000);
    fireEvent(document, new Event("visibilitychange"));
    expect(onWake).not.toHaveBeenCalled();
    visibility.mockReturnValue("visible");
    fireEvent(document, new Event("visibilitychange"));
    expect(onWake).toHaveBeenCalledTimes(1);
    advance(10000);
    expect(onWake).toHaveBeenCalledTimes(1);
  });
});

describe("useRemoteTyping", () => {
  it("holds each signal for the full time-out and clears on false", () => {
    const { result } = renderHook(() => useRemoteTyping());
    act(() => result.current.noteTyping(true));
    advance(5000);
    act(() => result.current.noteTyping(true));
    advance(6999);
    expect(result.current.isTyping).toBe(true);
    advance(1);
    expect(result.current.isTyping).toBe(false);
    act(() => result.current.noteTyping(true));
    act(() => result.current.noteTyping(false));
    expect(result.current.isTyping).toBe(false);
    advance(7000);
    expect(result.current.isTyping).toBe(false);
  });

  it("resets at once and cancels the time-out on unmount", () => {
    const { result, unmount } = renderHook(() => useRemoteTyping(1000));
    act(() => result.current.noteTyping(true));
    act(() => result.current.reset());
    expect(result.current.isTyping).toBe(false);
    act(() => result.current.noteTyping(true));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
