import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { clearToken, getToken, initI18n, setPlatformAdapter, setToken } from "../../shared";
import { desktopPlatformAdapter } from "../../desktop";
import { installDesktopShell, type DesktopShell } from "../../desktop/testShell";
import { createUser, findServerBinary, startServer, type SocketFrame, type TestServer, type TestUser } from "../../testing/server";
import { createFrameDispatcher, shellFrameDeps, type FrameDispatcherDeps } from "../protocol";
import { fakeSessionState } from "./fakeSessionState";
import { sessionApi } from "./types";
import { useRealtimeSession } from "./useRealtimeSession";

const addresses = vi.hoisted(() => ({ base: "" }));
vi.mock("../../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../shared/addresses")>()),
  get HTTP_BASE() {
    return addresses.base;
  },
  get WS_URL() {
    return `${addresses.base.replace(/^http/, "ws")}/ws`;
  },
}));

// Generous: the server hashes passwords, which takes long on a busy machine. A guard, not a measure.
const PATIENCE_MS = 30000;

async function until<T>(probe: () => T | false | Promise<T | false>, what: string): Promise<T> {
  for (let waited = 0; waited < PATIENCE_MS; waited += 25) {
    const value = await probe();
    if (value) return value;
    await act(() => new Promise((resolve) => setTimeout(resolve, 25)));
  }
  throw new Error(`gave up waiting for ${what}`);
}

let server: TestServer;
let shell: DesktopShell;
let unmount: (() => void) | null = null;

/** The frame dispatcher over state that keeps nothing: what it sends to the server is what counts here. */
function forgetfulDispatcher() {
  const nothing = () => {};
  const deps: FrameDispatcherDeps = {
    ...shellFrameDeps,
    cacheAttachment: async () => null,
    playSound: nothing,
    history: { appendHistory: async () => {}, updateHistoryMessageAttachments: async () => {}, appendGroupHistory: async () => {} },
    getOwnUserId: () => 0,
    setPresenceEntry: nothing,
    replaceUnreadCounts: nothing,
    replaceGroupUnreadCounts: nothing,
    incrementUnread: nothing,
    incrementGroupUnread: nothing,
    updateSettings: nothing,
    saveSettingsSoon: nothing,
    updateGroupSessions: nothing,
    scheduleRefresh: nothing,
    requestAttention: nothing,
    recordRecentGroup: nothing,
    joinGroupSession: nothing,
    closeGroupWindow: nothing,
  };
  return createFrameDispatcher(deps);
}

function startSession(user: TestUser) {
  shell = installDesktopShell();
  setPlatformAdapter(desktopPlatformAdapter);
  setToken(user.token);
  const fake = fakeSessionState({ onMessage: forgetfulDispatcher() }, sessionApi);
  const i18n = initI18n("en");
  const wrapper = ({ children }: { children: ReactNode }) => <I18nextProvider i18n={i18n}>{children}</I18nextProvider>;
  const hook = renderHook(() => useRealtimeSession(fake.deps), { wrapper });
  unmount = () => hook.unmount();
  return { ...fake, session: () => hook.result.current };
}

const received = async (user: TestUser, type?: string): Promise<SocketFrame[]> =>
  (await server.frames(user.userId)).received.filter((frame) => !type || frame.type === type);

async function post(user: TestUser, path: string, body: unknown) {
  const response = await fetch(`${server.base}${path}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${user.token}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.json().catch(() => null);
}

describe.skipIf(!findServerBinary())("realtime session against olva-server", () => {
  beforeAll(async () => {
    server = await startServer();
    addresses.base = server.base;
  });

  afterAll(async () => {
    await server?.stop();
  });

  afterEach(async () => {
    unmount?.();
    unmount = null;
    await shell?.settle();
    shell?.dispose();
    clearToken();
    vi.restoreAllMocks();
  });

  it("says HELLO, then reports presence, on every connection, and comes back after a server-side close", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const user = await createUser(server);
    startSession(user);
    const first = await until(async () => {
      const frames = await received(user);
      return frames.length >= 2 && frames;
    }, "the greeting");
    expect(first.slice(0, 2)).toEqual([
      // The server keeps tokens out of its frame log; that the session went on shows it took this one.
      { type: "HELLO", data: { token: "[redacted]", device: "desktop", client: "velmo-main" } },
      { type: "PRESENCE_REPORT", data: { state: "online", note: "", nowPlaying: "" } },
    ]);

    await server.closeSockets(user.userId, 4000, "test close");
    // Waits for the presence report too: the server logs it after the greeting.
    await until(async () => {
      const frames = await received(user);
      const at = frames.map((f) => f.type).lastIndexOf("HELLO");
      return frames.filter((f) => f.type === "HELLO").length === 2 && frames[at + 1]?.type === "PRESENCE_REPORT";
    }, "the second greeting, then a presence report");
  }, 3 * PATIENCE_MS);

  it("answers a refused token with the re-login dialog, and connects again after signing in", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const user = await createUser(server);
    const fake = startSession(user);
    await until(async () => (await received(user, "HELLO")).length === 1, "the greeting");

    await server.revokeTokens(user.userId);
    await server.closeSockets(user.userId, 4000, "test close");
    await until(() => fake.session().reauth.open, "the re-login dialog");
    // The reconnect's presence snapshot is refused too; its "auth:required" must have arrived before
    // signing in, or it would ask again right after.
    const logged = vi.mocked(console.log);
    await until(() => logged.mock.calls.some((call) => call[0] === "[Desktop] Failed to fetch presence snapshot:"), "the refused snapshot");
    await act(() => shell.settle());
    expect(fake.session().reauth.reason).toMatch(/^ws 1008 |^ws policy$|^http 401 /);
    const hellosBefore = (await received(user, "HELLO")).length;

    act(() => {
      fake.session().reauth.setEmail(user.email);
      fake.session().reauth.setPassword(user.password);
    });
    await act(() => fake.session().reauth.submit());
    const renewed = getToken();
    expect(renewed).not.toBe(user.token);
    // A greeting followed by a presence report: the server took the new token and kept the connection.
    await until(async () => {
      const frames = await received(user);
      const at = frames.map((f) => f.type).lastIndexOf("HELLO");
      return frames.filter((f) => f.type === "HELLO").length > hellosBefore && frames[at + 1]?.type === "PRESENCE_REPORT";
    }, "the greeting with the new token");
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(fake.session().reauth.open).toBe(false);
    expect(fake.session().socket.wsRef.current?.readyState).toBe(WebSocket.OPEN);
    expect(fake.callsOf("onLogout")).toEqual([]);
  }, 3 * PATIENCE_MS);

  it("acknowledges a received message to the server", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const user = await createUser(server, "Receiver");
    const buddy = await createUser(server, "Sender");
    await post(buddy, "/buddies/request", { imId: user.imId });
    await post(user, "/buddies/accept", { fromUserId: buddy.userId });
    startSession(user);
    await until(async () => (await received(user, "HELLO")).length === 1, "the greeting");

    const { msgId } = (await post(buddy, "/messages", { toUserId: user.userId, body: "hello there", attachments: [] })) as { msgId: string };
    const acks = await until(async () => {
      const frames = await received(user, "MSG_ACK");
      return frames.length > 0 && frames;
    }, "the acknowledgement");
    expect(acks).toEqual([{ type: "MSG_ACK", data: { msgId } }]);
  }, 3 * PATIENCE_MS);

  it("starts the open windows' catch-up only once the server's first frame shows it has taken the HELLO", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    const user = await createUser(server);
    const framesAtOpen: string[][] = [];
    const seen: string[] = [];
    shell = installDesktopShell();
    setPlatformAdapter(desktopPlatformAdapter);
    setToken(user.token);
    const fake = fakeSessionState(
      {
        onMessage: (event) => void seen.push(JSON.parse(String(event.data)).type),
        onSocketOpen: () => void framesAtOpen.push([...seen]),
      },
      sessionApi,
    );
    const i18n = initI18n("en");
    const wrapper = ({ children }: { children: ReactNode }) => <I18nextProvider i18n={i18n}>{children}</I18nextProvider>;
    const hook = renderHook(() => useRealtimeSession(fake.deps), { wrapper });
    unmount = () => hook.unmount();
    await until(() => framesAtOpen.length === 1, "the first catch-up");
    await server.closeSockets(user.userId, 4000, "test close");
    await until(() => framesAtOpen.length === 2, "the catch-up after the socket opened again");
    // Each time the server's answer to the HELLO had come in, and nothing was started before it.
    expect(framesAtOpen.map((frames) => frames.filter((type) => type === "STATE_SYNC").length)).toEqual([1, 2]);
  }, 3 * PATIENCE_MS);
});
