// Proportional set size of a whole process tree: a program and every process it started (WebKit's
// network and web processes, Chromium's renderers and helpers), from /proc/<pid>/smaps_rollup.
import fs from "node:fs";

/** Every live process as { pid, ppid, comm }. */
function processes() {
  const all = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      // The command name is in parentheses and may hold blanks or parentheses itself.
      const close = stat.lastIndexOf(")");
      const fields = stat.slice(close + 2).split(" ");
      all.push({ pid: Number(name), ppid: Number(fields[1]), comm: stat.slice(stat.indexOf("(") + 1, close) });
    } catch {
      // Gone while we looked.
    }
  }
  return all;
}

/** `root` and all its descendants. */
export function processTree(root) {
  const all = processes();
  const tree = all.filter((p) => p.pid === root);
  for (let i = 0; i < tree.length; i++) tree.push(...all.filter((p) => p.ppid === tree[i].pid));
  return tree;
}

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

/** The direct children of `pid`. */
export function childrenOf(pid) {
  return processes().filter((p) => p.ppid === pid);
}
