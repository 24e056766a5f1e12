// The page's only way into the shell: the entry point that the shell's document-start script defines
// under Symbol.for("velmo.ipc"). Nothing of the shell is reachable under a plain global name.

/** What the shell hands a listener: the event's name, its payload and the listener's own id. */
export interface EventEnvelope<T = unknown> {
  event: string;
  payload: T;
  id: number;
}

/** The entry point as the shell installs it (one per web view). */
export interface VelmoIpc {
  readonly windowLabel: string;
  readonly webviewLabel: string;
  invoke(cmd: string, args: object): Promise<unknown>;
  registerCallback(fn: (envelope: EventEnvelope) => void): number;
  unregisterCallback(id: number): void;
  dispatch(id: number, envelope: EventEnvelope): void;
}

export const ENTRY_POINT = Symbol.for("velmo.ipc");

/** The binary IPC path: a POST whose body travels as the command's `data`. */
export const BINARY_IPC_URL = "olva://localhost/__velmo/ipc";

const NOT_IN_SHELL = 'velmo: no shell entry point (Symbol.for("velmo.ipc")); is this page running inside the shell?';

export function isInShell(): boolean {
  return lookUp() !== undefined;
}

/** The calling view's entry point; throws when the page is not inside the shell. */
export function entryPoint(): VelmoIpc {
  const ipc = lookUp();
  if (!ipc) throw new Error(NOT_IN_SHELL);
  return ipc;
}

function lookUp(): VelmoIpc | undefined {
  const ipc = (globalThis as Record<symbol, unknown>)[ENTRY_POINT] as VelmoIpc | undefined;
  return ipc && typeof ipc.invoke === "function" ? ipc : undefined;
}

/** Runs a shell command; rejects with an Error whose message is the shell's text exactly. */
export async function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  return invokeThrough<T>(entryPoint(), cmd, args);
}

/** The same, through a given view's entry point (listeners and windows keep the one they were made with). */
export async function invokeThrough<T = unknown>(ipc: VelmoIpc, cmd: string, args: object = {}): Promise<T> {
  try {
    return (await ipc.invoke(cmd, args)) as T;
  } catch (e) {
    throw shellError(e);
  }
}

/**
 * Sends `bytes` as the body of a POST to the binary IPC path. Resolves with the command's value,
 * rejects with the shell's text on a refusal, and rejects with `BinaryPathUnavailable` when the request
 * could not be made at all (the caller may then fall back to a JSON array of bytes).
 */
export async function invokeBinary<T = unknown>(cmd: string, args: object, bytes: Uint8Array): Promise<T> {
  let response: Response;
  try {
    response = await fetch(BINARY_IPC_URL, {
      method: "POST",
      headers: { "Velmo-Cmd": cmd, "Velmo-Args": encodeURIComponent(JSON.stringify(args)) },
      body: bytes as BodyInit,
    });
  } catch (e) {
    throw new BinaryPathUnavailable(e);
  }
  const text = await response.text();
  if (!response.ok) throw new Error(text);
  return (text === "" ? null : JSON.parse(text)) as T;
}

export class BinaryPathUnavailable extends Error {
  constructor(cause: unknown) {
    super("velmo: the binary IPC path could not be reached", { cause });
    this.name = "BinaryPathUnavailable";
  }
}

// The web view may reject with a string, an Error, or an error-like object from another realm.
function shellError(e: unknown): Error {
  if (e instanceof Error) return e;
  if (typeof e === "string") return new Error(e);
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") {
    return new Error((e as { message: string }).message);
  }
  return new Error(String(e));
}

/**
 * The address under which a local file would load. The built-in configuration turns local-file URLs
 * off, so the shell answers none of them; callers only need a stable address for a path.
 */
export function localFileUrl(path: string): string {
  return "velmo-file://localhost/" + encodeURIComponent(path);
}
