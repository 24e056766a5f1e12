import { createServer, type IncomingMessage, type ServerResponse } from "node:http";

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  body: Buffer;
}

export interface StubReply {
  status: number;
  statusText?: string;
  body?: string;
  contentType?: string;
  headers?: Record<string, string>;
  /** A reply that never ends: no answer at all, or the headers and then nothing more. */
  stall?: "before-headers" | "after-headers";
  /** A slow reply: the headers at once, then `body` in `pieces` pieces, one every `everyMs`; "stall" keeps the last piece back for ever. */
  trickle?: { pieces: number; everyMs: number; end?: "stall" };
}

export interface StubHttp {
  base: string;
  requests: RecordedRequest[];
  /** Resolves once a request of a stalling reply has been answered as far as it goes. */
  stalled(): Promise<void>;
  /** Sets the reply to every following request. */
  reply(reply: StubReply): void;
  stop(): Promise<void>;
}

function trickle(response: ServerResponse, body: string, { pieces, everyMs, end }: NonNullable<StubReply["trickle"]>): void {
  const size = Math.ceil(body.length / pieces);
  const parts = Array.from({ length: pieces }, (_, i) => body.slice(i * size, (i + 1) * size));
  if (end === "stall") parts.pop();
  response.flushHeaders();
  const next = () => {
    if (response.destroyed) return;
    response.write(parts.shift());
    if (parts.length > 0) setTimeout(next, everyMs);
    else if (end !== "stall") response.end();
  };
  setTimeout(next, everyMs);
}

/**
 * A loopback HTTP server with fixed replies, for the replies the real server never sends (an empty
 * success body, a success without a token, an empty error body) and for reading requests byte for byte.
 */
export async function startStubHttp(): Promise<StubHttp> {
  const requests: RecordedRequest[] = [];
  let current: StubReply = { status: 200, body: "{}" };
  let onStall: (() => void) | null = null;
  const server = createServer((request: IncomingMessage, response: ServerResponse) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      requests.push({ method: request.method ?? "", url: request.url ?? "", headers: request.headers, body: Buffer.concat(chunks) });
      response.statusCode = current.status;
      if (current.statusText !== undefined) response.statusMessage = current.statusText;
      if (current.contentType) response.setHeader("Content-Type", current.contentType);
      for (const [name, value] of Object.entries(current.headers ?? {})) response.setHeader(name, value);
      if (current.trickle) {
        trickle(response, current.body ?? "", current.trickle);
        return;
      }
      if (current.stall) {
        if (current.stall === "after-headers") response.flushHeaders();
        onStall?.();
        return;
      }
      response.end(current.body ?? "");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", () => resolve()));
  const { port } = server.address() as { port: number };
  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    reply(reply) {
      current = reply;
    },
    stalled: () => new Promise<void>((resolve) => (onStall = resolve)),
    stop: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
