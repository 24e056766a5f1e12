// A file that is there but cannot be read is kept beside, byte for byte, before a write replaces it,
// so that nothing it held is lost: "<name>.damaged-<n>.json" in the same folder, n counting from 1.
// A file whose bytes are kept already is not copied again, however often a start finds it (a copy
// that succeeded while the replace kept failing, a disk full).
import { exists, readFile, writeFile } from "@velmo/fs";

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((byte, i) => byte === b[i]);

/** Copies the file beside itself; fails when it cannot be copied, and the caller then must not replace it. */
export async function keepAside(path: string): Promise<void> {
  // Gone since it was read: nothing is left to keep.
  if (!(await exists(path))) return;
  const bytes = await readFile(path);
  const stem = path.replace(/\.json$/, "");
  for (let n = 1; ; n++) {
    const aside = `${stem}.damaged-${n}.json`;
    // Writes are atomic: a copy that is there is whole.
    if (!(await exists(aside))) return writeFile(aside, bytes);
    if (sameBytes(await readFile(aside), bytes)) return;
  }
}
