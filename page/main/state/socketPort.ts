// The main window's way to put frames on its current socket. Frames go out only while that socket
// is open; the callers decide what a refusal means.
import { isOpen, sendFrame, type SocketFrame } from "../protocol";

export interface SocketPort {
  isOpen(): boolean;
  /** For log lines: whether a socket exists, and its ready state. */
  describe(): { exists: boolean; readyState: number | null };
  /** Sends when the socket is open; false when the frame was dropped. */
  send(frame: SocketFrame<object>): boolean;
}

/** A port over whatever socket `current()` gives at the moment of each call. */
export function socketPort(current: () => WebSocket | null | undefined): SocketPort {
  return {
    isOpen: () => isOpen(current()),
    describe() {
      const ws = current();
      return { exists: Boolean(ws), readyState: ws ? ws.readyState : null };
    },
    send: (frame) => sendFrame(current(), frame),
  };
}
