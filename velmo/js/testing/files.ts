// The file commands on a real folder, as the shell performs them: atomic writes (temporary file
// beside the target, flushed, renamed), folders 0700, files 0600, failures as the system's text.
import { constants } from "node:os";
import { mkdir, open, readFile, rename, rm, stat } from "node:fs/promises";
import { posix } from "node:path";
import { randomBytes } from "node:crypto";

const STRERROR: Record<string, string> = {
  ENOENT: "No such file or directory",
  EACCES: "Permission denied",
  EEXIST: "File exists",
  EISDIR: "Is a directory",
  ENOTDIR: "Not a directory",
  ENOTEMPTY: "Directory not empty",
  ENOSPC: "No space left on device",
};

/** "No such file or directory (os error 2): <path>" for a system failure; other errors unchanged. */
export function systemError(e: unknown, path: string): Error {
  const code = (e as NodeJS.ErrnoException | undefined)?.code;
  if (!code || !(code in constants.errno)) return e instanceof Error ? e : new Error(String(e));
  const number = constants.errno[code as keyof typeof constants.errno];
  return new Error(`${STRERROR[code] ?? code} (os error ${number}): ${path}`);
}

/** Like stat(2): anything that cannot be looked at does not exist. */
export async function exists(path: string): Promise<boolean> {
  try {
    await stat(path);
    return true;
  } catch {
    return false;
  }
}

/** The file's text, or null when it is not valid UTF-8. */
export async function readText(path: string): Promise<string | null> {
  const bytes = await readFile(path);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

export async function readBytes(path: string): Promise<number[]> {
  return Array.from(await readFile(path));
}

export async function writeAtomic(path: string, bytes: Uint8Array): Promise<void> {
  const temp = posix.join(posix.dirname(path), `.${posix.basename(path)}.${randomBytes(6).toString("hex")}.tmp`);
  const handle = await open(temp, "wx", 0o600);
  try {
    await handle.writeFile(bytes);
    await handle.sync();
  } catch (e) {
    await handle.close();
    await rm(temp, { force: true });
    throw e;
  }
  await handle.close();
  try {
    await rename(temp, path);
  } catch (e) {
    await rm(temp, { force: true });
    throw e;
  }
}

export async function makeDirectory(path: string, recursive: boolean): Promise<void> {
  await mkdir(path, { recursive, mode: 0o700 });
}
