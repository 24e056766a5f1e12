// Test helper: a proxy in front of a real olva-server that passes every request through, except the ones
// a rule names: refused before they reach the server (the network is down), reaching the server with
// their reply then lost (the connection cut on the way back), or with their reply held back.
import http from "node:http";
import type { AddressInfo, Socket } from "node:net";

export type Fault =
  /** The connection is cut before the request reaches the server. */
  | { kind: "down" }
  /** The server handles the request; its reply is lost and the connection cut. */
  | { kind: "replyLost" }
  /** The server handles the request; its reply reaches the client once `release` resolves. */
  | { kind: "replyHeld"; release: Promise<unknown> }
  /** The request is held before it reaches the server, until `release` resolves; then it goes on. */
  | { kind: "requestHeld"; release: Promise<unknown> }
  /** Answered with this status before the request reaches the server. */
  | { kind: "refused"; status: number };

export interface FaultyProxy {
  base: string;
  /** From now on `fault` applies to requests with this method and path (without the query); null ends it. */
  set(method: string, pathname: string, fault: Fault | null): void;
  /** Every request that reached the proxy, whatever its fault: method and path with query. */
  readonly arrived: string[];
  stop(): Promise<void>;
}

export async function startFaultyProxy(target: string): Promise<FaultyProxy> {
  const to = new URL(target);
  const faults = new Map<string, Fault>();
  const arrived: string[] = [];
  const sockets = new Set<Socket>();
  const server = http.createServer(async (request, response) => {
    const fault = faults.get(`${request.method} ${new URL(request.url ?? "/", "http://x").pathname}`);
    arrived.push(`${request.method} ${request.url}`);
    if (fault?.kind === "down") {
      request.socket.destroy();
      return;
    }
    if (fault?.kind === "refused") {
      response.writeHead(fault.status, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ error: "refused" }));
      return;
    }
    const body: Buffer[] = [];
    for await (const chunk of request) body.push(chunk as Buffer);
    if (fault?.kind === "requestHeld") await fault.release;
    const upstream = http.request(
      { host: to.hostname, port: to.port, method: request.method, path: request.url, headers: request.headers },
      async (answer) => {
        const reply: Buffer[] = [];
        for await (const chunk of answer) reply.push(chunk as Buffer);
        if (fault?.kind === "replyLost") {
          request.socket.destroy();
          return;
        }
        if (fault?.kind === "replyHeld") await fault.release;
        response.writeHead(answer.statusCode ?? 502, answer.statusMessage, answer.headers);
        response.end(Buffer.concat(reply));
      },
    );
    upstream.once("error", () => response.destroy());
    upstream.end(Buffer.concat(body));
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.once("close", () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    set(method, pathname, fault) {
      if (fault) faults.set(`${method} ${pathname}`, fault);
      else faults.delete(`${method} ${pathname}`);
    },
    arrived,
    stop: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}
