// Memory of a whole process tree: a program and every process it started (WebKit's network and web
// processes, Chromium's renderers and helpers), from /proc/<pid>/smaps_rollup. PSS shares each page
// among the processes mapping it, so it moves when other programs map the same libraries; private
// memory (pages mapped by this process alone) is what a process grows by.
import fs from "node:fs";
import { processTree } from "../../e2e/lib/processes.mjs";

/** The sum of the named smaps_rollup fields of one process in KiB, or 0 when it has gone or cannot be read. */
function rollupKiB(pid, fields) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return fields.reduce((sum, field) => sum + Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0), 0);
  } catch {
    return 0;
  }
}

/** PSS of one process in KiB. */
export const pssKiB = (pid) => rollupKiB(pid, ["Pss"]);

/** Private memory of one process in KiB: its clean and dirty pages that no other process maps. */
export const privateKiB = (pid) => rollupKiB(pid, ["Private_Clean", "Private_Dirty"]);

/** { mib, parts: [{ pid, comm, mib }] } summed over the tree of `root`, by `measure` (PSS unless told). */
export function treeMemory(root, measure = pssKiB) {
  const parts = processTree(root).map((p) => ({ pid: p.pid, comm: p.comm, mib: measure(p.pid) / 1024 }));
  return { mib: parts.reduce((sum, p) => sum + p.mib, 0), parts };
}
