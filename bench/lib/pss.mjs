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

/**
 * Anonymous memory of one process in KiB: the pages that no file backs, which is what the process
 * itself allocated. A library's clean pages count as private only while no other process maps them, so
 * private memory falls whenever another program on the machine maps the same libraries.
 */
export const anonymousKiB = (pid) => rollupKiB(pid, ["Anonymous"]);

/** { mib, parts: [{ pid, comm, mib }] } summed over the tree of `root`, by `measure` (PSS unless told). */
export function treeMemory(root, measure = pssKiB) {
  const parts = processTree(root).map((p) => ({ pid: p.pid, comm: p.comm, mib: measure(p.pid) / 1024 }));
  return { mib: parts.reduce((sum, p) => sum + p.mib, 0), parts };
}

/**
 * Anonymous memory of one process in KiB by kind of mapping: "heap" (the C allocator's main arena),
 * "anon small" (mappings of no file, under 1 MiB), "anon large", "file" (a file's pages written by this
 * process) and "other" (stacks and the like).
 */
export function mappingKiB(pid) {
  const kinds = { heap: 0, "anon small": 0, "anon large": 0, file: 0, other: 0 };
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return kinds;
  }
  let kind = "other";
  for (const line of text.split("\n")) {
    const header = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (header) {
      const [, from, to, name] = header;
      const size = (parseInt(to, 16) - parseInt(from, 16)) / 1024;
      kind = name === "[heap]" ? "heap" : name === "" ? (size < 1024 ? "anon small" : "anon large") : name.startsWith("/") ? "file" : "other";
      continue;
    }
    const field = /^Anonymous:\s+(\d+) kB/.exec(line);
    if (field) kinds[kind] += Number(field[1]);
  }
  return kinds;
}
