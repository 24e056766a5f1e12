import type { SocketFrame, TestServer, TestUser } from "./server";

export interface SocketSession {
  received: SocketFrame[];
  send(type: string, data: Record<string, unknown>): void;
  /** The first frame of this kind received from now on or already waiting. */
  next(type: string): Promise<SocketFrame>;
  close(): void;
}

/** A greeted realtime connection of one user, for tests that need socket-only actions. */
export function openSession(server: TestServer, user: TestUser): Promise<SocketSession> {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(server.wsUrl);
    const received: SocketFrame[] = [];
    const waiting: { type: string; resolve: (frame: SocketFrame) => void }[] = [];
    let consumed = 0;
    const session: SocketSession = {
      received,
      send: (type, data) => socket.send(JSON.stringify({ type, data })),
      next(type) {
        const index = received.findIndex((frame, at) => at >= consumed && frame.type === type);
        if (index >= 0) {
          consumed = index + 1;
          return Promise.resolve(received[index]);
        }
        return new Promise((found) => waiting.push({ type, resolve: found }));
      },
      close: () => socket.close(1000, "test done"),
    };
    socket.onmessage = (event) => {
      const frame = JSON.parse(String(event.data)) as SocketFrame;
      received.push(frame);
      const at = waiting.findIndex((entry) => entry.type === frame.type);
      if (at >= 0) {
        consumed = received.length;
        waiting.splice(at, 1)[0].resolve(frame);
      }
    };
    socket.onerror = () => reject(new Error("socket failed"));
    socket.onopen = () => {
      session.send("HELLO", { token: user.token, device: "desktop", client: "velmo-main" });
      resolve(session);
    };
  });
}
