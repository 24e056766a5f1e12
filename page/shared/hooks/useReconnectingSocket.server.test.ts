import { act, renderHook } from "@testing-library/react";
import { createServer, type Server } from "node:http";
import type { Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { createUser, findServerBinary, startServer, type TestServer } from "../../testing/server";
import { useReconnectingSocket } from "./useReconnectingSocket";

// Only the hook's own timers are faked; socket traffic and this helper's waiting use the real clock.
const realSetTimeout = globalThis.setTimeout;
const sleep = (ms: number) => new Promise((resolve) => realSetTimeout(resolve, ms));
async function until(condition: () => boolean | Promise<boolean>, what: string): Promise<void> {
  for (let waited = 0; waited < 10000; waited += 20) {
    if (await condition()) return;
    await sleep(20);
  }
  throw new Error(`gave up waiting for ${what}`);
}

let server: TestServer;

describe.skipIf(!findServerBinary())("reconnecting socket against olva-server", () => {
  beforeAll(async () => {
    server = await startServer();
  });

  afterAll(async () => {
    vi.useRealTimers();
    await server?.stop();
  });

  it("greets, is closed by the server, backs off and reconnects", async () => {
    const user = await createUser(server);
    const hellos = async () => (await server.frames(user.userId)).received.filter((frame) => frame.type === "HELLO").length;
    const opened: WebSocket[] = [];
    const closes: CloseEvent[] = [];
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { result, unmount } = renderHook(() =>
      useReconnectingSocket({
        url: server.wsUrl,
        getToken: () => user.token,
        onOpen: (socket) => {
          opened.push(socket);
          socket.send(JSON.stringify({ type: "HELLO", data: { token: user.token, device: "desktop", client: "velmo-main" } }));
        },
        onClose: (event) => void closes.push(event),
      }),
    );

    act(() => result.current.connect());
    await until(() => opened.length === 1, "the first open");
    await until(async () => (await hellos()) === 1, "the first HELLO");

    await server.closeSockets(user.userId, 4000, "test close");
    await until(() => closes.length === 1, "the server's close");
    expect(closes[0]).toMatchObject({ code: 4000, reason: "test close" });
    expect(result.current.wsRef.current).toBeNull();

    act(() => vi.advanceTimersByTime(499));
    expect(result.current.wsRef.current).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.wsRef.current).not.toBeNull();
    await until(() => opened.length === 2, "the reconnect");
    await until(async () => (await hellos()) === 2, "the second HELLO");

    unmount();
    await until(() => closes.length === 2, "the close at unmount");
    expect(closes[1].code).toBe(1000);
    vi.useRealTimers();
  });
});

describe("reconnecting socket against a server that never answers the upgrade", () => {
  let silent: Server;
  const held: Socket[] = [];

  beforeAll(async () => {
    // The connection is accepted and the upgrade request read; no answer ever comes.
    silent = createServer();
    silent.on("upgrade", (_request, socket: Socket) => void held.push(socket));
    await new Promise<void>((resolve) => silent.listen(0, "127.0.0.1", () => resolve()));
  });

  afterAll(async () => {
    vi.useRealTimers();
    for (const socket of held) socket.destroy();
    await new Promise((resolve) => silent.close(resolve));
  });

  it("gives up on an attempt after 15 s, reports it as failed and backs off as after any failure", async () => {
    const { port } = silent.address() as { port: number };
    const events: string[] = [];
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { result, unmount } = renderHook(() =>
      useReconnectingSocket({
        url: `ws://127.0.0.1:${port}/ws`,
        getToken: () => "tok",
        onOpen: () => void events.push("open"),
        onError: () => void events.push("error"),
        onClose: (event) => void events.push(`close ${event.code}`),
      }),
    );

    act(() => result.current.connect());
    for (const [attempt, backOff] of [[1, 500], [2, 1000], [3, 2000]]) {
      await until(() => held.length === attempt, `attempt ${attempt} at the server`);
      act(() => vi.advanceTimersByTime(14_999));
      await sleep(100);
      expect(events).toHaveLength((attempt - 1) * 2);
      act(() => vi.advanceTimersByTime(1));
      await until(() => events.length === attempt * 2, `the failure of attempt ${attempt}`);
      expect(events.slice(-2)).toEqual(["error", "close 1006"]);

      act(() => vi.advanceTimersByTime(backOff - 1));
      await sleep(100);
      expect(held).toHaveLength(attempt);
      act(() => vi.advanceTimersByTime(1));
    }
    await until(() => held.length === 4, "the fourth attempt");
    unmount();
    vi.useRealTimers();
  });
});
