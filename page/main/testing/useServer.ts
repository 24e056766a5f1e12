// Test helper: a real olva-server for the enclosing suite, started before its tests and stopped after.
import { afterAll, beforeAll } from "vitest";
import { startServer, type TestServer } from "../../testing/server";

/** `onBase` learns the REST address (for the page's HTTP_BASE), `ready` runs once the server is up. */
export function useServer(onBase: (base: string) => void, ready?: (server: TestServer) => Promise<void>): () => TestServer {
  let server: TestServer | undefined;
  beforeAll(async () => {
    server = await startServer();
    onBase(server.base);
    await ready?.(server);
  });
  afterAll(async () => {
    await server?.stop();
  });
  return () => server!;
}
