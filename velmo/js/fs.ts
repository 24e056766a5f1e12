// File access. The shell checks every path against the calling window's scopes and refuses others
// with "forbidden path: <path>"; writes replace the file atomically.
import { BinaryPathUnavailable, entryPoint, invokeBinary, invokeThrough } from "./core";

export function exists(path: string): Promise<boolean> {
  return invokeThrough<boolean>(entryPoint(), "plugin:fs|exists", { path });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invokeThrough(entryPoint(), "plugin:fs|mkdir", { path, options });
}

export function readTextFile(path: string): Promise<string> {
  return invokeThrough<string>(entryPoint(), "plugin:fs|read_text_file", { path });
}

export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invokeThrough(entryPoint(), "plugin:fs|write_text_file", { path, contents });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return Uint8Array.from(await invokeThrough<number[]>(entryPoint(), "plugin:fs|read_file", { path }));
}

/**
 * Writes bytes. They travel as the body of the binary IPC path (no base64, no number array); when that
 * path cannot be reached at all, they go as a JSON array of bytes instead. A refusal is not retried.
 */
export async function writeFile(path: string, data: Uint8Array | ArrayBuffer): Promise<void> {
  const ipc = entryPoint();
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  try {
    await invokeBinary("plugin:fs|write_file", { path }, bytes);
  } catch (e) {
    if (!(e instanceof BinaryPathUnavailable)) throw e;
    await invokeThrough(ipc, "plugin:fs|write_file", { path, data: Array.from(bytes) });
  }
}
