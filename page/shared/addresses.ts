import { readEnv, type BuildEnv } from "./env";

/** The local development server. */
export const DEV_HTTP_BASE = "http://127.0.0.1:3001";

/** The release server, a build setting; stripped of a trailing slash so paths can be appended. */
export const DEFAULT_HTTP_BASE = (readEnv("DEFAULT_HTTP_BASE") ?? "https://olva.chat").replace(/\/+$/, "");

/** The parts of a page location that decide whether the page is served by a local dev server. */
export interface PageLocation {
  protocol: string;
  hostname: string;
  port: string;
}

const DEV_PAGE_PORTS = ["3000", "5173", "4173"];
const LOOPBACK_HOSTS = ["localhost", "127.0.0.1"];

export function isLocalDevPage(location: PageLocation | undefined): boolean {
  try {
    if (!location) return false;
    return (
      (location.protocol === "http:" || location.protocol === "https:") &&
      LOOPBACK_HOSTS.includes(location.hostname) &&
      DEV_PAGE_PORTS.includes(String(location.port))
    );
  } catch {
    return false;
  }
}

/** The REST base: an override wins (an empty one too), then development mode, a dev page, the release server. */
export function resolveHttpBase(env: BuildEnv, location: PageLocation | undefined, defaultBase = DEFAULT_HTTP_BASE): string {
  if (env.BUILD_HTTP_BASE !== undefined) return env.BUILD_HTTP_BASE;
  if (env.MODE === "development") return DEV_HTTP_BASE;
  if (isLocalDevPage(location)) return DEV_HTTP_BASE;
  return defaultBase;
}

/**
 * The socket address for a REST base. The scheme is matched in any letter case, and a socket scheme
 * already present is kept, so a secure base never yields a clear-text socket for the token.
 */
export function toWebSocketUrl(base: string): string {
  const trimmed = base.endsWith("/") ? base.slice(0, -1) : base;
  const scheme = /^([a-z]+):\/\//i.exec(trimmed);
  const rest = scheme ? trimmed.slice(scheme[0].length) : trimmed;
  switch (scheme?.[1].toLowerCase()) {
    case "https":
    case "wss":
      return `wss://${rest}/ws`;
    case "http":
    case "ws":
      return `ws://${rest}/ws`;
    default:
      return `ws://${trimmed}/ws`;
  }
}

export function resolveWsUrl(env: BuildEnv, httpBase: string): string {
  return env.BUILD_WS_URL !== undefined ? env.BUILD_WS_URL : toWebSocketUrl(httpBase);
}

function pageLocation(): PageLocation | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.location;
  } catch {
    return undefined;
  }
}

const buildEnv: BuildEnv = {
  MODE: readEnv("MODE"),
  BUILD_HTTP_BASE: readEnv("BUILD_HTTP_BASE"),
  BUILD_WS_URL: readEnv("BUILD_WS_URL"),
};

/** The server's REST base address, fixed when the window's script starts. */
export const HTTP_BASE = resolveHttpBase(buildEnv, pageLocation());

/** The realtime socket's address. */
export const WS_URL = resolveWsUrl(buildEnv, HTTP_BASE);
