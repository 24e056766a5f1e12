import { HTTP_BASE } from "../addresses";
import { getPlatform } from "../platform";
import { getToken } from "../token";
import { WINDOW_EVENTS } from "../windowEvents";
import { REQUEST_LIMIT_MS, withDeadline } from "./deadline";

/** Tells every window that the server refused the token; never fails. */
async function emitAuthRequired(reason: string): Promise<void> {
  try {
    await getPlatform().emit(WINDOW_EVENTS.AUTH_REQUIRED, { reason });
  } catch {
    // No adapter or a refused emit: the caller's failure still reports the 401.
  }
}

/** Whether a reply is an HTML page (a proxy's or a web server's error page), by its type or its first character. */
function isHtmlPage(response: Response, text: string): boolean {
  const type = (response.headers.get("Content-Type") ?? "").split(";")[0]!.trim().toLowerCase();
  return type === "text/html" || text.trimStart().startsWith("<");
}

/**
 * The body of a refused reply as its failure reports it: the empty text when it cannot be read or is
 * an HTML page, whose source says nothing to the user; every other body as it came.
 */
export async function refusalBody(response: Response): Promise<string> {
  const text = await response.text().catch(() => "");
  return isHtmlPage(response, text) ? "" : text;
}

/** The failure of a reply that points elsewhere; the user is told of it as of a fault of the server. */
export const REDIRECT_NOT_FOLLOWED = "Redirect not followed";

/**
 * Fails when the reply is a redirect, which no request follows: in the web view an opaque reply
 * without status or text, elsewhere the 3xx reply itself. Either way the call fails alike.
 */
export function refuseRedirect(response: Response): void {
  if (response.type === "opaqueredirect" || (response.status >= 300 && response.status <= 399)) {
    throw new Error(REDIRECT_NOT_FOLLOWED);
  }
}

/** "<status> <status text>". */
export function statusLine(response: Response): string {
  return `${response.status} ${response.statusText}`.trim();
}

/** Passes a 2xx response through; otherwise fails with "<status> <body>", or the status line without a body. */
export async function ensureOk(response: Response, path: string): Promise<Response> {
  if (response.status >= 200 && response.status <= 299) return response;
  refuseRedirect(response);
  const text = (await refusalBody(response)).trim();
  if (response.status === 401) void emitAuthRequired(`http 401 ${path}`);
  throw new Error(text ? `${response.status} ${text}` : statusLine(response));
}

/**
 * The one way a request reaches the server: `HTTP_BASE` followed by `path`, under the deadline, and
 * never following a redirect (one would carry the request, body and all, to wherever it points; its
 * reply fails the call instead). `read` gets the response whatever its status.
 */
export function serverFetch<T>(path: string, init: RequestInit, limitMs: number, read: (response: Response) => Promise<T>): Promise<T> {
  return withDeadline(
    path,
    limitMs,
    async ({ signal, watch }) => read(watch(await fetch(HTTP_BASE + path, { ...init, redirect: "manual", signal }))),
    init.body,
  );
}

interface AuthorizedOptions {
  /** The path reported by a failure, when it differs from the requested one. */
  reportPath?: string;
  /** Whether the web view's HTTP cache is bypassed. */
  noStore: boolean;
  /** How long the request and `read` may take together; the ordinary limit when not given. */
  limitMs?: number;
}

const passThrough = async (response: Response) => response;

/**
 * A request with the bearer `token`, made outside the REST client's checks: `read` gets the response
 * whatever its status. The request and `read` together give up after `limitMs`.
 */
export function fetchWithToken<T>(
  path: string,
  token: string,
  init: RequestInit,
  limitMs: number,
  read: (response: Response) => Promise<T>,
): Promise<T> {
  const headers = new Headers(init.headers);
  headers.set("Authorization", `Bearer ${token}`);
  return serverFetch(path, { ...init, headers }, limitMs, read);
}

/**
 * Sends a request with the bearer token (without a token no request is made) and gives its successful
 * response to `read`; the request and the reading together give up after the limit.
 */
export async function authorizedFetch<T = Response>(
  path: string,
  init: RequestInit,
  options: AuthorizedOptions,
  read: (response: Response) => Promise<T> = passThrough as (response: Response) => Promise<T>,
): Promise<T> {
  const token = getToken();
  if (!token) throw new Error("missing token");
  const headers = new Headers(init.headers);
  const hasBody = init.body !== undefined && init.body !== null;
  if (hasBody && !(init.body instanceof FormData) && !headers.has("Content-Type")) {
    headers.set("Content-Type", "application/json");
  }
  const request: RequestInit = { ...init, headers };
  if (options.noStore) request.cache = "no-store";
  return fetchWithToken(path, token, request, options.limitMs ?? REQUEST_LIMIT_MS, async (response) =>
    read(await ensureOk(response, options.reportPath ?? path)),
  );
}

/**
 * The authenticated request every endpoint goes through, its reply read by `read` inside the time
 * limit (the response itself when not given). JSON bodies come already serialised.
 */
export function apiFetch<T = Response>(
  path: string,
  init: RequestInit = {},
  read: (response: Response) => Promise<T> = passThrough as (response: Response) => Promise<T>,
): Promise<T> {
  return authorizedFetch(path, init, { noStore: true }, read);
}
