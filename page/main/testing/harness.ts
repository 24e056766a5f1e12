// Test helper: the main window's state and operations on the shell double, with the windows a test
// names open beside "main", a scripted socket, and the other windows' ends of the bus.
import type { ShellOptions } from "@velmo/testing/shell";
import { vi } from "vitest";
import { createHistoryStore, type HistoryStore } from "../../desktop";
import { installDesktopShell, type DesktopShell } from "../../desktop/testShell";
import { FakeWebSocket } from "../../testing/fakeWebSocket";
import { createCore, type Core } from "../state/core";
import { createMainStore, initialMainState, type MainState, type MainStore } from "../state/mainState";
import { socketPort } from "../state/socketPort";
import { peer, type Peer } from "./peer";

export interface Harness {
  shell: DesktopShell;
  store: MainStore;
  core: Core;
  history: HistoryStore;
  /** The main window's current socket; open unless the test closes it. */
  ws: FakeWebSocket;
  /** The frames sent on the socket, parsed. */
  frames(): { type: string; data: Record<string, unknown> }[];
  stopSocket: ReturnType<typeof vi.fn>;
  onLogout: ReturnType<typeof vi.fn>;
  peer(label: string): Peer;
  /** Drops a pending save, lets calls in flight end, and removes the shell with its folder. */
  dispose(): Promise<void>;
}

export interface HarnessOptions {
  windows?: string[];
  state?: Partial<MainState>;
  /** The history owner; 1 unless given. */
  ownerId?: number;
  commands?: ShellOptions["commands"];
}

export function createHarness(options: HarnessOptions = {}): Harness {
  const shell = installDesktopShell({ windows: ["main", ...(options.windows ?? [])], commands: options.commands });
  const store = createMainStore({ ...initialMainState("en"), loading: false, ...options.state });
  const ws = new FakeWebSocket("ws://main.test/ws");
  ws.readyState = FakeWebSocket.OPEN;
  const history = createHistoryStore({ getOwnerId: () => options.ownerId ?? 1 });
  const stopSocket = vi.fn();
  const onLogout = vi.fn();
  const core = createCore({
    store,
    socket: socketPort(() => ws as unknown as WebSocket),
    history,
    stopSocket,
    onLogout,
  });
  return {
    shell,
    store,
    core,
    history,
    ws,
    frames: () => ws.sent.map((text) => JSON.parse(text)),
    stopSocket,
    onLogout,
    peer: (label) => peer(shell, label),
    async dispose() {
      core.cancelPendingSave();
      await shell.settle();
      shell.dispose();
    },
  };
}
