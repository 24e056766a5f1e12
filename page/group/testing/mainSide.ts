// Test helper: the main window's end of the bus, on the shell double, for the group windows' tests.
import { act } from "@testing-library/react";
import { ENTRY_POINT, invokeThrough, type VelmoIpc } from "@velmo/core";
import { listenThrough, type Event } from "@velmo/event";
import type { FakeShell } from "@velmo/testing/shell";

export interface MainSide {
  /** Emits to the window labelled `label` and returns at once, as a handler in the main window does. */
  post(label: string, event: string, payload: unknown): Promise<void>;
  /** Emits to the window labelled `label`, as the main window does, and lets it be delivered. */
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
  /** Emits to every window. */
  emit(event: string, payload: unknown): Promise<void>;
  /** Listens in the main window. */
  listen(event: string, handler: (e: Event<unknown>) => void): Promise<void>;
}

/** Lets every queued delivery and call run, inside React's act. */
export const settle = (shell: FakeShell) => act(() => shell.settle());

export function mainSide(shell: FakeShell): MainSide {
  const current = shell.current;
  shell.as("main");
  const ipc = (globalThis as Record<symbol, unknown>)[ENTRY_POINT] as VelmoIpc;
  shell.as(current);
  const post = (label: string, event: string, payload: unknown) =>
    invokeThrough<void>(ipc, "plugin:event|emit_to", { target: label, event, payload });
  return {
    post,
    async emitTo(label, event, payload) {
      await post(label, event, payload);
      await settle(shell);
    },
    async emit(event, payload) {
      await invokeThrough(ipc, "plugin:event|emit", { event, payload });
      await settle(shell);
    },
    async listen(event, handler) {
      await listenThrough(ipc, event, handler);
    },
  };
}

/** What the window labelled `label` emitted, by event name, in order. */
export function emittedBy(shell: FakeShell, label: string, names?: readonly string[]) {
  return shell.emitted.filter((e) => e.from === label && !e.target && (!names || names.includes(e.event)));
}
