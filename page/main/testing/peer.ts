// Test helper: another window's end of the bus on the shell double, calling through that window's own
// entry point, so the main window's calls meanwhile still come from the main window.
import { ENTRY_POINT, invokeThrough, type VelmoIpc } from "@velmo/core";
import { listenThrough } from "@velmo/event";
import type { FakeShell } from "@velmo/testing/shell";

export interface Peer {
  readonly label: string;
  /** Emits to every window from this one. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Starts recording the events of these names that reach this window. */
  listen(...events: string[]): Promise<void>;
  /** The payloads of one recorded event, in order. */
  received(event: string): unknown[];
  /** Every recorded event, in the order they reached this window. */
  readonly all: { event: string; payload: Record<string, unknown> }[];
}

function ipcOf(shell: FakeShell, label: string): VelmoIpc {
  const current = shell.current;
  shell.as(label);
  const ipc = (globalThis as Record<symbol, unknown>)[ENTRY_POINT] as VelmoIpc;
  shell.as(current);
  return ipc;
}

export function peer(shell: FakeShell, label: string): Peer {
  const ipc = ipcOf(shell, label);
  const log = new Map<string, unknown[]>();
  const all: Peer["all"] = [];
  return {
    label,
    emit: async (event, payload) => {
      await invokeThrough(ipc, "plugin:event|emit", { event, payload: payload ?? null });
    },
    async listen(...events) {
      for (const event of events) {
        log.set(event, log.get(event) ?? []);
        await listenThrough(ipc, event, (e) => {
          log.get(event)!.push(e.payload);
          all.push({ event, payload: e.payload as Record<string, unknown> });
        });
      }
    },
    received: (event) => log.get(event) ?? [],
    all,
  };
}
