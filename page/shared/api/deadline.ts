// Every request to the server gives up once nothing has moved for its limit: no reply yet, or no byte
// of the reply's body. A server that sends its headers and then stalls would otherwise leave the
// window waiting for ever, with no word; a slow transfer that keeps moving is never cut off.

/** Ordinary calls. */
export const REQUEST_LIMIT_MS = 30_000;
/** Sign-in (the server may take its time over a password) and the transfer of files. */
export const LONG_REQUEST_LIMIT_MS = 120_000;

/**
 * The slowest upload still waited for. fetch shows nothing of a body on its way out, so the wait for
 * the reply grows by one second for every this many bytes sent (a 10 MB file: about 21 minutes more).
 */
export const SLOWEST_UPLOAD_BYTES_PER_S = 8 * 1024;

/** What a request under a deadline is given. */
export interface Deadline {
  signal: AbortSignal;
  /** The response to read in place of `response`: its arrival and every piece of its body count as progress. */
  watch(response: Response): Response;
}

/** The bytes of a request body, as far as they can be known before it is sent. */
function sizeOf(body: BodyInit | null | undefined): number {
  if (body === null || body === undefined) return 0;
  if (typeof body === "string") return new Blob([body]).size;
  if (body instanceof Blob) return body.size;
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) return body.byteLength;
  if (body instanceof FormData) {
    let total = 0;
    for (const [, value] of body) total += sizeOf(value);
    return total;
  }
  if (body instanceof URLSearchParams) return body.toString().length;
  return 0;
}

/** How long the reply to a request carrying `body` may take to begin. */
function replyLimitMs(limitMs: number, body: BodyInit | null | undefined): number {
  return limitMs + Math.floor(sizeOf(body) / SLOWEST_UPLOAD_BYTES_PER_S) * 1000;
}

// Statuses whose reply has no body to watch (a Response with one of them cannot be given a body).
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/** Whether a Response with the reply's status can be made around a watched copy of its body. */
function canCarryBody(response: Response): boolean {
  const { status } = response;
  return status >= 200 && status <= 599 && !NULL_BODY_STATUSES.has(status);
}

/**
 * Runs `request` (the fetch and the reading of its reply) with an abort signal that fires once
 * nothing has moved for `limitMs` (for the reply's start: `replyLimitMs` of `body`); then fails at
 * once with a text that reads as a time-out, whatever the request still does.
 */
export function withDeadline<T>(
  what: string,
  limitMs: number,
  request: (deadline: Deadline) => Promise<T>,
  body?: BodyInit | null,
): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const waitAtMost = (ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        controller.abort();
        reject(new Error(`Request to ${what} timed out after ${ms / 1000} s`));
      }, ms);
    };
    const moved = () => waitAtMost(limitMs);
    const watch = (response: Response): Response => {
      moved();
      // A redirect not followed reaches the web view as an opaque reply of status 0, which no
      // Response can be made with: it is handed on as it is, and fails the call as a redirect.
      if (response.body === null || !canCarryBody(response)) return response;
      const counted = response.body.pipeThrough(
        new TransformStream<Uint8Array, Uint8Array>({
          transform(chunk, stream) {
            moved();
            stream.enqueue(chunk);
          },
        }),
      );
      const { status, statusText, headers } = response;
      return new Response(counted, { status, statusText, headers });
    };
    waitAtMost(replyLimitMs(limitMs, body));
    request({ signal: controller.signal, watch })
      .then(resolve, reject)
      .finally(() => clearTimeout(timer));
  });
}
