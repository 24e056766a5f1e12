// A file that is there but cannot be read is kept beside, byte for byte, before a write replaces it,
// so that nothing it held is lost: "<name>.damaged-<ms>.json" in the same folder.
import { exists, readFile, writeFile } from "@velmo/fs";

function asidePath(path: string, now: number): string {
  return `${path.replace(/\.json$/, "")}.damaged-${now}.json`;
}

/** Copies the file beside itself; fails when it cannot be copied, and the caller then must not replace it. */
export async function keepAside(path: string): Promise<void> {
  // Gone since it was read: nothing is left to keep.
  if (!(await exists(path))) return;
  await writeFile(asidePath(path, Date.now()), await readFile(path));
}
