import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeWebSocket } from "../../testing/fakeWebSocket";
import { useReconnectingSocket, type ReconnectingSocketOptions } from "./useReconnectingSocket";

const sockets = () => FakeWebSocket.instances;
const GOODBYE = { type: "GOODBYE", data: {} };

function setup(overrides: Partial<ReconnectingSocketOptions> = {}) {
  const options = {
    url: "ws://127.0.0.1:3001/ws",
    getToken: vi.fn((): string | null => "tok"),
    onOpen: vi.fn(),
    onClose: vi.fn(),
    onMissingToken: vi.fn(),
    goodbye: vi.fn(() => GOODBYE),
    ...overrides,
  };
  const hook = renderHook((props: ReconnectingSocketOptions) => useReconnectingSocket(props), { initialProps: options });
  return { options, hook, socket: hook.result.current };
}

/** Expects no new socket until `ms` after now, and one exactly then. */
function expectReconnectAfter(ms: number) {
  const before = sockets().length;
  act(() => vi.advanceTimersByTime(ms - 1));
  expect(sockets()).toHaveLength(before);
  act(() => vi.advanceTimersByTime(1));
  expect(sockets()).toHaveLength(before + 1);
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeWebSocket.reset();
  vi.stubGlobal("WebSocket", FakeWebSocket);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("useReconnectingSocket", () => {
  it("backs off from 500 ms doubling to 10 s and starts again after an open", () => {
    const { socket, options } = setup();
    act(() => socket.connect());
    act(() => FakeWebSocket.last.open());
    expect(options.onOpen).toHaveBeenCalledWith(FakeWebSocket.last);
    act(() => FakeWebSocket.last.closed(1001));
    for (const delay of [500, 1000, 2000, 4000, 8000, 10000, 10000]) {
      expectReconnectAfter(delay);
      act(() => FakeWebSocket.last.fail());
    }
    expectReconnectAfter(10000);
    act(() => FakeWebSocket.last.open());
    act(() => FakeWebSocket.last.closed(1001));
    expectReconnectAfter(500);
    expect(sockets().every((each) => each.url === "ws://127.0.0.1:3001/ws")).toBe(true);
  });

  it("honours its own delays and factor, and a back-off reset", () => {
    const { socket } = setup({ initialDelayMs: 100, factor: 3, maxDelayMs: 1000 });
    act(() => socket.connect());
    for (const delay of [100, 300, 900, 1000]) {
      act(() => FakeWebSocket.last.fail());
      expectReconnectAfter(delay);
    }
    act(() => socket.resetBackoff());
    act(() => FakeWebSocket.last.fail());
    expectReconnectAfter(100);
  });

  it("stops, says goodbye and reports when no token is found", () => {
    const getToken = vi.fn((): string | null => "tok");
    const { socket, options } = setup({ getToken });
    act(() => socket.connect());
    const open = FakeWebSocket.last;
    act(() => open.open());
    getToken.mockReturnValue(null);
    act(() => socket.connect());
    expect(open.sent).toEqual([JSON.stringify(GOODBYE)]);
    expect(open.closeCalls).toEqual([[1000, "missing token"]]);
    expect(options.onMissingToken).toHaveBeenCalledTimes(1);
    expect(socket.shouldReconnectRef.current).toBe(false);
    act(() => open.closed(1000));
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toEqual([open]);
  });

  it("opens nothing without a token at the first connect", () => {
    const { socket, options } = setup({ getToken: () => "" });
    act(() => socket.connect());
    expect(sockets()).toEqual([]);
    expect(options.onMissingToken).toHaveBeenCalledTimes(1);
  });

  it("does nothing, and retries nothing, while it should not connect", () => {
    const { socket } = setup({ shouldConnect: () => false });
    act(() => socket.connect());
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toEqual([]);
  });

  it("stays closed when onClose yields false", () => {
    const { socket, options } = setup({ onClose: vi.fn(() => false) });
    act(() => socket.connect());
    act(() => FakeWebSocket.last.closed(1008, "bad token"));
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toHaveLength(1);
    expect(options.onClose).toHaveBeenCalledWith(expect.objectContaining({ code: 1008, reason: "bad token" }));
    expect(socket.wsRef.current).toBeNull();
  });

  it.each<[string, boolean, string, unknown, string[], [number, string]]>([
    ["an open socket", true, "window close", GOODBYE, [JSON.stringify(GOODBYE)], [1000, "window close"]],
    ["a connecting socket", false, "reauth", GOODBYE, [], [1000, "reauth"]],
    ["an empty reason", true, "", GOODBYE, [JSON.stringify(GOODBYE)], [1000, "client disconnect"]],
    ["no goodbye frame", true, "pagehide", undefined, [], [1000, "pagehide"]],
  ])("stops %s", (_name, opened, reason, frame, sent, closeCall) => {
    const goodbye = vi.fn(() => frame);
    const { socket } = setup({ goodbye });
    act(() => socket.connect());
    const current = FakeWebSocket.last;
    if (opened) act(() => current.open());
    act(() => socket.stopAndClose(reason));
    expect(goodbye).toHaveBeenCalledTimes(opened ? 1 : 0);
    expect(current.sent).toEqual(sent);
    expect(current.closeCalls).toEqual([closeCall]);
    expect(socket.wsRef.current).toBeNull();
    act(() => current.closed(1000));
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toHaveLength(1);
  });

  it("cancels a pending reconnect when forced and opens at once", () => {
    const { socket } = setup();
    act(() => socket.connect());
    act(() => FakeWebSocket.last.fail());
    act(() => socket.forceReconnect());
    expect(sockets()).toHaveLength(2);
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toHaveLength(2);
  });

  it("leaves exactly one socket when forced while open, however late the old close arrives", () => {
    const { socket, options } = setup();
    act(() => socket.connect());
    const old = FakeWebSocket.last;
    act(() => old.open());
    act(() => socket.forceReconnect());
    const replacement = FakeWebSocket.last;
    expect(old.closeCalls).toEqual([[undefined, undefined]]);
    expect(old.sent).toEqual([]);
    act(() => replacement.open());
    act(() => old.closed(1005));
    expect(options.onClose).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toEqual([old, replacement]);
    expect(socket.wsRef.current).toBe(replacement);
  });

  it("turns reconnects back on when forced after a stop", () => {
    const { socket } = setup();
    act(() => socket.connect());
    act(() => socket.stopAndClose("reauth"));
    act(() => socket.forceReconnect());
    act(() => FakeWebSocket.last.fail());
    expectReconnectAfter(500);
  });

  it("closes a replaced socket with the reason reconnect", () => {
    const { socket } = setup();
    act(() => socket.connect());
    const first = FakeWebSocket.last;
    act(() => socket.connect());
    expect(first.closeCalls).toEqual([[1000, "reconnect"]]);
    act(() => first.closed(1000));
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toHaveLength(2);
  });

  it("uses the latest callbacks without reopening", () => {
    const { socket, hook, options } = setup();
    act(() => socket.connect());
    const onMessage = vi.fn();
    hook.rerender({ ...options, onMessage });
    act(() => FakeWebSocket.last.receive('{"type":"MSG_RECV"}'));
    expect(onMessage).toHaveBeenCalledWith(expect.objectContaining({ data: '{"type":"MSG_RECV"}' }), FakeWebSocket.last);
    expect(sockets()).toHaveLength(1);
    expect(hook.result.current).toBe(socket);
  });

  it("closes without goodbye when the owner goes away", () => {
    const { socket, hook } = setup();
    act(() => socket.connect());
    const current = FakeWebSocket.last;
    act(() => current.open());
    hook.unmount();
    expect(current.closeCalls).toEqual([[1000, "unmount"]]);
    expect(current.sent).toEqual([]);
    act(() => current.closed(1000));
    act(() => vi.advanceTimersByTime(60000));
    expect(sockets()).toHaveLength(1);
  });
});
