// Every request to the server gives up after a limit, its reply's body included: a server that sends
// its headers and then stalls would otherwise leave the window waiting for ever, with no word.

/** Ordinary calls. */
export const REQUEST_LIMIT_MS = 30_000;
/** Sign-in (the server may take its time over a password) and the transfer of files. */
export const LONG_REQUEST_LIMIT_MS = 120_000;

/**
 * Runs `request` (the fetch and the reading of its reply) with an abort signal that fires after
 * `limitMs`; then fails at once with a text that reads as a time-out, whatever the request still does.
 */
export function withDeadline<T>(what: string, limitMs: number, request: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      controller.abort();
      reject(new Error(`Request to ${what} timed out after ${limitMs / 1000} s`));
    }, limitMs);
    request(controller.signal)
      .then(resolve, reject)
      .finally(() => clearTimeout(timer));
  });
}
