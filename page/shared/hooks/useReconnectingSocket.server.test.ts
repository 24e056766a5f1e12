import { act, renderHook } from "@testing-library/react";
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
