// The shell's event bus: emit to every window, emit to one window label, listen, unlisten.
import { entryPoint, invokeThrough, type EventEnvelope, type VelmoIpc } from "./core";

/** One delivered event. It names no sender: the bus does not say who emitted. */
export type Event<T = unknown> = EventEnvelope<T>;
export type EventCallback<T = unknown> = (event: Event<T>) => void;
export type UnlistenFn = () => void;

/** Listens in the calling window; resolves, once the shell has the listener, with its removal. */
export async function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  return listenThrough(entryPoint(), event, handler);
}

/** Like `listen`, but the handler runs for the first delivery only. */
export async function once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let stop: UnlistenFn | undefined;
  let fired = false;
  const unlisten = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    stop?.();
    handler(e);
  });
  stop = unlisten;
  // The event may have come while the listen call was still on its way back.
  if (fired) unlisten();
  return unlisten;
}

/** To every listener of `event` in every window, the emitter's own included. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invokeThrough(entryPoint(), "plugin:event|emit", { event, payload: payload ?? null });
}

/** Only to the listeners in the window labelled `target`; dropped when there is none. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invokeThrough(entryPoint(), "plugin:event|emit_to", { target, event, payload: payload ?? null });
}

export async function listenThrough<T>(ipc: VelmoIpc, event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const id = ipc.registerCallback((envelope) => handler(envelope as Event<T>));
  try {
    await invokeThrough(ipc, "plugin:event|listen", { event, handler: id });
  } catch (e) {
    ipc.unregisterCallback(id);
    throw e;
  }
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    // Dropped here at once, so that an event already on its way is not handled after the removal.
    ipc.unregisterCallback(id);
    invokeThrough(ipc, "plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}
