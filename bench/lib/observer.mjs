// A second socket connection of a user (the server fans every frame out to all of them): it stamps
// the moment each frame leaves the server, give or take loopback. Needs node --experimental-websocket.

/** Opens the socket, says HELLO, and calls `onFrame(frame, at)` with the wall-clock time (ms). */
export async function observeFrames(httpBase, token, onFrame) {
  const url = new URL("/ws", httpBase);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(url);
  await new Promise((resolve, reject) => {
    socket.addEventListener("open", resolve, { once: true });
    socket.addEventListener("error", () => reject(new Error(`cannot open ${url}`)), { once: true });
  });
  socket.addEventListener("message", (event) => {
    const at = performance.timeOrigin + performance.now();
    onFrame(JSON.parse(event.data), at);
  });
  socket.send(JSON.stringify({ type: "HELLO", data: { token, device: "desktop", client: "bench" } }));
  return { close: () => socket.close(1000, "bench done") };
}
