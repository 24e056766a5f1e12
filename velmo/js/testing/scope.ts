// The file service's path check: a path must be absolute and free of NUL bytes; it is normalised and
// the symbolic links of its deepest existing ancestor are resolved before it is matched, so neither
// ".." nor a link inside the folder leads out of it. A dangling link is refused: where it leads is unknown.
import { lstatSync, realpathSync } from "node:fs";
import { posix } from "node:path";
import type { PathScope } from "./grants";

export type ScopeResult = { path: string; error?: undefined } | { path?: undefined; error: string };

export function checkScopedPath(given: string, scopes: PathScope[], vars: Record<string, string>): ScopeResult {
  const refused = { error: `forbidden path: ${given}` };
  if (given.includes("\0") || !posix.isAbsolute(given)) return refused;
  const resolved = resolveExisting(posix.normalize(given));
  if (resolved === null) return refused;
  const test = (entry: { path: string }) => pathGlob(expand(entry.path, vars)).test(resolved);
  const allowed = scopes.some((s) => s.allow.some(test)) && !scopes.some((s) => s.deny.some(test));
  return allowed ? { path: resolved } : refused;
}

function resolveExisting(path: string): string | null {
  let head = path.replace(/\/+$/, "") || "/";
  const rest: string[] = [];
  for (;;) {
    try {
      return posix.join(realpathSync(head), ...rest);
    } catch {
      if (head === "/") return path;
      if (isLink(head)) return null;
      rest.unshift(posix.basename(head));
      head = posix.dirname(head);
    }
  }
}

function isLink(path: string): boolean {
  try {
    return lstatSync(path).isSymbolicLink();
  } catch {
    return false;
  }
}

// The folders behind the variables are resolved the same way, so a linked temporary folder still matches.
function expand(pattern: string, vars: Record<string, string>): string {
  return pattern.replace(/^\$([A-Z]+)/, (whole, name: string) =>
    name in vars ? (resolveExisting(posix.normalize(vars[name]!)) ?? whole) : whole,
  );
}

/** "**" is any run of characters, "/" included; "*" and "?" stay inside one path component. */
function pathGlob(pattern: string): RegExp {
  let source = "";
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i]!;
    if (c === "*" && pattern[i + 1] === "*") {
      source += ".*";
      i++;
    } else if (c === "*") source += "[^/]*";
    else if (c === "?") source += "[^/]";
    else source += c.replace(/[.+^${}()|[\]\\]/g, "\\$&");
  }
  return new RegExp(`^${source}$`, "s");
}
