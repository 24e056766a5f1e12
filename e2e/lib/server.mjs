// A real olva-server with a fresh data folder, on the address the page was built against.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// The page's REST base is fixed at build time (OLVA_BUILD_HTTP_BASE); the suite's server must sit there.
export const PAGE_HTTP_BASE = process.env.OLVA_PAGE_HTTP_BASE ?? "http://127.0.0.1:3001";

/** Starts olva-server on `listen` with the data folder `data`; resolves once it accepts connections. */
function launch(binary, listen, data) {
  const child = spawn(binary, ["--listen", listen, "--data", data, "--test-hooks", "--quiet"], { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (c) => (stderr += c));
  return new Promise((resolve, reject) => {
    let out = "";
    const fail = () => reject(new Error(`olva-server did not start on ${listen} (is \`make run\` using the port?): ${stderr}`));
    child.once("exit", fail);
    child.stdout.on("data", (c) => {
      out += c;
      if (/listening on /.test(out)) {
        child.off("exit", fail);
        resolve(child);
      }
    });
  });
}

export async function startServer({ binary = process.env.OLVA_SERVER_BIN, base = PAGE_HTTP_BASE } = {}) {
  if (!binary) throw new Error("OLVA_SERVER_BIN is not set: the path of olva-server");
  const listen = new URL(base).host;
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "olva-e2e-server-"));
  let child = await launch(binary, listen, data);
  let frozen = false; // stopped with SIGSTOP
  const running = () => child.exitCode === null && child.signalCode === null;

  const call = async (method, route, body, token) => {
    const headers = {};
    if (body !== undefined) headers["Content-Type"] = "application/json";
    if (token) headers.Authorization = `Bearer ${token}`;
    const r = await fetch(`${base}${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await r.text();
    if (!r.ok) throw new Error(`${method} ${route}: ${r.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };

  let accounts = 0;
  const server = {
    base,
    data,
    invite: () => execFileSync(binary, ["invite", "--data", data], { encoding: "utf8" }).trim(),
    call,
    /** Registers an account over REST: { email, password, displayName, token, userId, imId }. */
    async account(displayName = `User ${++accounts}`) {
      const email = `${displayName.toLowerCase().replace(/\W+/g, ".")}.${Date.now()}@example.test`;
      const password = "correct horse battery";
      const { token } = await call("POST", "/auth/register", { email, password, displayName, inviteCode: server.invite() });
      const me = await call("GET", "/me", undefined, token);
      return { email, password, displayName, token, ...me };
    },
    /** Makes two accounts buddies through a request and its acceptance. */
    async befriend(a, b) {
      await call("POST", "/buddies/request", { imId: b.imId }, a.token);
      await call("POST", "/buddies/accept", { fromUserId: a.userId }, b.token);
    },
    /** Uploads a PNG file as `account`'s attachment and gives its id. */
    async uploadPng(file, account) {
      const form = new FormData();
      form.append("file", new Blob([fs.readFileSync(file)], { type: "image/png" }), path.basename(file));
      const r = await fetch(`${base}/attachments`, { method: "POST", headers: { Authorization: `Bearer ${account.token}` }, body: form });
      if (!r.ok) throw new Error(`POST /attachments: ${r.status} ${await r.text()}`);
      return (await r.json()).id;
    },
    /**
     * A socket of `account` as another client of it would hold one, greeted and answered by the server:
     * `send(type, data)`, `next(type)` (the next frame of that type, as its data) and `close()`.
     */
    async socket(account) {
      const url = new URL("/ws", base);
      url.protocol = "ws:";
      const ws = new WebSocket(url);
      const waiting = [];
      ws.addEventListener("message", (event) => {
        const frame = JSON.parse(event.data);
        const at = waiting.findIndex((w) => w.type === frame.type);
        if (at >= 0) waiting.splice(at, 1)[0].resolve(frame.data);
      });
      await new Promise((resolve, reject) => {
        ws.addEventListener("open", resolve, { once: true });
        ws.addEventListener("error", () => reject(new Error(`cannot open ${url}`)), { once: true });
      });
      const next = (type) => new Promise((resolve) => waiting.push({ type, resolve }));
      const send = (type, data) => ws.send(JSON.stringify({ type, data }));
      const synced = next("STATE_SYNC");
      send("HELLO", { token: account.token, device: "desktop", client: "e2e" });
      await synced;
      return { send, next, close: () => ws.close(1000, "done") };
    },
    /** Resolves once a socket of `account` (the program's main window, say) has greeted the server. */
    async greeted(account, timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      while (!(await server.frames(account.userId)).received.some((f) => f.type === "HELLO")) {
        if (Date.now() > deadline) throw new Error(`no socket of ${account.displayName} greeted the server`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    /**
     * A group that `creator` starts from a socket of its own, inviting `invited` (the creator's
     * buddies); each of `joining` joins from a socket of its own. Gives { sessionId, sockets }, the
     * creator's socket first, then the joiners' in their order.
     */
    async startGroup(creator, invited, joining = []) {
      const sockets = [await server.socket(creator)];
      const created = sockets[0].next("GROUP_SESSION_CREATED");
      sockets[0].send("CREATE_GROUP_SESSION", { inviteUserIds: invited.map((a) => a.userId) });
      const { sessionId } = await created;
      for (const member of joining) {
        const socket = await server.socket(member);
        const joined = socket.next("GROUP_SESSION_JOINED");
        socket.send("JOIN_GROUP_SESSION", { sessionId });
        await joined;
        sockets.push(socket);
      }
      return { sessionId, sockets };
    },
    frames: (userId) => call("GET", `/__test/frames?userId=${userId}`),
    closeSockets: (userId, code, reason) => call("POST", "/__test/close-sockets", { userId, code, reason }),
    revokeTokens: (userId) => call("POST", "/__test/revoke-tokens", { userId }),
    /** Sends `signal` to the server; for one that ends it (not SIGSTOP or SIGCONT), waits until it has gone. */
    async signal(signal) {
      if (!running()) return;
      const gone = new Promise((r) => child.once("exit", r));
      child.kill(signal);
      if (signal === "SIGSTOP" || signal === "SIGCONT") frozen = signal === "SIGSTOP";
      else await gone;
    },
    /** Starts the server again on the same address and data folder, after `signal` has ended it. */
    async restart() {
      child = await launch(binary, listen, data);
    },
    async stop() {
      if (frozen && running()) child.kill("SIGCONT");
      if (running()) {
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
      fs.rmSync(data, { recursive: true, force: true });
    },
  };
  return server;
}
