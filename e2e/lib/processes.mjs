// The process tree of a program, read from /proc: the program, WebKit's network and web processes,
// or a browser's renderers and helpers.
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

/** `root` (when it still runs) followed by all its descendants, nearest first. */
export function processTree(root) {
  const all = processes();
  const tree = all.filter((p) => p.pid === root);
  for (let i = 0; i < tree.length; i++) tree.push(...all.filter((p) => p.ppid === tree[i].pid));
  return tree;
}

/** The processes below `root`, nearest first. */
export const descendants = (root) => processTree(root).filter((p) => p.pid !== root);

/** Whether `pid` has ended: gone, or a zombie whose files and locks are already let go. */
export function ended(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) === "Z";
  } catch {
    return true;
  }
}

/**
 * The threads of `pid` that play media, counted by name: GStreamer names a pipeline's streaming
 * threads after an element and its pad ("typefind:sink", "queue3:src", cut to 15 characters), and
 * the engine's Web Audio output has a task thread of its own; {} once the process has gone.
 */
export function mediaThreads(pid) {
  const names = {};
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return names;
  }
  for (const task of tasks) {
    let name;
    try {
      name = fs.readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim();
    } catch {
      continue; // ended while we looked
    }
    if (name.includes(":") || /^(webaudioSrcTask|Audio Decoder)/.test(name)) names[name] = (names[name] ?? 0) + 1;
  }
  return names;
}

/** The sum of a count by name. */
export const countOf = (names) => Object.values(names).reduce((sum, n) => sum + n, 0);
