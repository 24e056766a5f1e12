// The grant check as the shell makes it, over the same table (config/grants.json) that is compiled
// into the program, so the double refuses exactly what the shell refuses.
import grantFile from "../../../config/grants.json";

export interface PathScope {
  allow: { path: string }[];
  deny: { path: string }[];
}

export interface WindowGrant {
  windows: string[];
  webviews: string[];
  context: "local" | "remote";
  scope?: number;
}

export interface GrantTable {
  allowed: Map<string, WindowGrant[]>;
  denied: Map<string, WindowGrant[]>;
  scopes: Map<number, PathScope>;
  globalScope: Map<string, PathScope>;
}

interface GrantFile {
  grants: Record<string, Omit<WindowGrant, "scope">>;
  allowed: Record<string, { grant: string; scope?: number }[]>;
  denied: Record<string, { grant: string; scope?: number }[]>;
  scopes: Record<string, PathScope>;
  globalScope: Record<string, PathScope>;
}

let cached: GrantTable | undefined;

/** The application's grant table, as config/ gives it to the program's build. */
export function grantTable(): GrantTable {
  cached ??= parseGrantTable(grantFile as GrantFile);
  return cached;
}

export function parseGrantTable(file: GrantFile): GrantTable {
  const expand = (entries: GrantFile["allowed"]) =>
    new Map(
      Object.entries(entries).map(([key, list]) => [
        key,
        list.map(({ grant, scope }) => {
          const named = file.grants[grant];
          if (!named) throw new Error(`grant table: ${key} names unknown grant ${grant}`);
          return scope === undefined ? { ...named } : { ...named, scope };
        }),
      ]),
    );
  return {
    allowed: expand(file.allowed),
    denied: expand(file.denied),
    scopes: new Map(Object.entries(file.scopes).map(([id, scope]) => [Number(id), scope])),
    globalScope: new Map(Object.entries(file.globalScope)),
  };
}

/** Whole-string match where "*" stands for any run of characters, the empty run included. */
export function globMatch(pattern: string, text: string): boolean {
  const parts = pattern.split("*");
  if (parts.length === 1) return pattern === text;
  const first = parts[0]!;
  const last = parts[parts.length - 1]!;
  if (text.length < first.length + last.length || !text.startsWith(first) || !text.endsWith(last)) return false;
  let at = first.length;
  const end = text.length - last.length;
  for (const middle of parts.slice(1, -1)) {
    const found = text.indexOf(middle, at);
    if (found < 0 || found + middle.length > end) return false;
    at = found + middle.length;
  }
  return true;
}

function matches(grant: WindowGrant, windowLabel: string, webviewLabel: string, isLocal: boolean): boolean {
  if ((grant.context === "local") !== isLocal) return false;
  return (
    grant.webviews.some((p) => globMatch(p, webviewLabel)) || grant.windows.some((p) => globMatch(p, windowLabel))
  );
}

/** The matching grants of a "plugin:" key in table order, or null when the call is refused. */
export function resolveGrant(
  table: GrantTable,
  key: string,
  windowLabel: string,
  webviewLabel: string,
  isLocal: boolean,
): WindowGrant[] | null {
  const denied = table.denied.get(key) ?? [];
  if (denied.some((g) => matches(g, windowLabel, webviewLabel, isLocal))) return null;
  const kept = (table.allowed.get(key) ?? []).filter((g) => matches(g, windowLabel, webviewLabel, isLocal));
  return kept.length > 0 ? kept : null;
}

/** The scopes a call runs with: those of the kept grants, in order, and its service's global one. */
export function scopesFor(table: GrantTable, key: string, grants: WindowGrant[]): PathScope[] {
  const scopes = grants.flatMap((g) => {
    const scope = g.scope === undefined ? undefined : table.scopes.get(g.scope);
    return scope ? [scope] : [];
  });
  const service = key.slice("plugin:".length).split("|")[0]!;
  const global = table.globalScope.get(service);
  return global ? [...scopes, global] : scopes;
}
