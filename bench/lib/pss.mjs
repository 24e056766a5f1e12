// Proportional set size of a whole process tree: a program and every process it started (WebKit's
// network and web processes, Chromium's renderers and helpers), from /proc/<pid>/smaps_rollup.
import fs from "node:fs";
import { processTree } from "../../e2e/lib/processes.mjs";

/** PSS of one process in KiB, or 0 when it has gone or cannot be read. */
export function pssKiB(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** { mib, parts: [{ comm, mib }] } summed over the tree of `root`. */
export function treePss(root) {
  const parts = processTree(root).map((p) => ({ pid: p.pid, comm: p.comm, mib: pssKiB(p.pid) / 1024 }));
  return { mib: parts.reduce((sum, p) => sum + p.mib, 0), parts };
}
