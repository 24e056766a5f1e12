import { execFile, spawn, type ChildProcess } from "node:child_process";
import { accessSync, constants } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
// Start-up normally takes milliseconds; this only turns a hung child into a clear failure.
const START_GUARD_MS = 15000;

/** The olva-server binary: OLVA_SERVER_BIN when set, else the helper build folder's; null when neither exists. */
export function findServerBinary(): string | null {
  const candidates = [process.env.OLVA_SERVER_BIN, join(repoRoot, "build-server/server/olva-server")];
  for (const candidate of candidates) {
    if (!candidate) continue;
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // Try the next one.
    }
  }
  return null;
}

export interface TestServer {
  /** REST base, e.g. http://127.0.0.1:PORT. */
  base: string;
  /** Socket address. */
  wsUrl: string;
  dataDir: string;
  /** A fresh invite code. */
  invite(): Promise<string>;
  /** Test hook: every token issued to the user so far stops working. */
  revokeTokens(userId: number): Promise<void>;
  /** Test hook: the server closes the user's sockets with this code and reason. */
  closeSockets(userId: number, code: number, reason: string): Promise<void>;
  /** Test hook: the frames the server sent to the user and received from them. */
  frames(userId: number): Promise<{ sent: SocketFrame[]; received: SocketFrame[] }>;
  /** Test hook: `count` accounts named "<prefix> 1"… that cannot sign in, each a buddy of the user. */
  addBuddies(userId: number, count: number, namePrefix?: string): Promise<{ userId: number; imId: string; displayName: string }[]>;
  /** Test hook: the server writes these frames, in order, to the user's sockets. */
  sendFrames(userId: number, frames: SocketFrame[]): Promise<void>;
  stop(): Promise<void>;
}

export interface SocketFrame {
  type: string;
  data: Record<string, unknown>;
}

async function testHook(base: string, path: string, init: RequestInit = {}): Promise<unknown> {
  const response = await fetch(`${base}/__test/${path}`, {
    ...init,
    headers: init.body ? { "Content-Type": "application/json" } : undefined,
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`test hook ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

function waitForAddress(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    let stdout = "";
    let stderr = "";
    const guard = setTimeout(() => fail(new Error(`olva-server did not start: ${stderr}`)), START_GUARD_MS);
    const fail = (error: Error) => {
      clearTimeout(guard);
      child.kill("SIGKILL");
      reject(error);
    };
    child.stderr?.on("data", (chunk: Buffer) => {
      stderr += chunk.toString();
    });
    const onExit = (code: number | null) => fail(new Error(`olva-server exited with ${code}: ${stderr}`));
    child.once("exit", onExit);
    child.stdout?.on("data", (chunk: Buffer) => {
      stdout += chunk.toString();
      const match = /listening on (http:\/\/\S+)/.exec(stdout);
      if (match) {
        clearTimeout(guard);
        child.removeListener("exit", onExit);
        resolve(match[1].replace(/\/$/, ""));
      }
    });
  });
}

/** Starts olva-server with test hooks on a free loopback port and a fresh data folder. */
export async function startServer(binary = findServerBinary()): Promise<TestServer> {
  if (!binary) throw new Error("olva-server is not built (set OLVA_SERVER_BIN)");
  const dataDir = await mkdtemp(join(tmpdir(), "olva-server-"));
  const child = spawn(binary, ["--listen", "127.0.0.1:0", "--data", dataDir, "--test-hooks"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let base: string;
  try {
    base = await waitForAddress(child);
  } catch (error) {
    await rm(dataDir, { recursive: true, force: true });
    throw error;
  }
  child.stdout?.resume();
  const exited = new Promise<void>((resolve) => {
    if (child.exitCode !== null) resolve();
    else child.once("exit", () => resolve());
  });
  return {
    base,
    wsUrl: `${base.replace(/^http/, "ws")}/ws`,
    dataDir,
    async invite() {
      const { stdout } = await run(binary, ["invite", "--data", dataDir]);
      return stdout.trim().split("\n").pop()!.trim();
    },
    async revokeTokens(userId) {
      await testHook(base, "revoke-tokens", { method: "POST", body: JSON.stringify({ userId }) });
    },
    async closeSockets(userId, code, reason) {
      await testHook(base, "close-sockets", { method: "POST", body: JSON.stringify({ userId, code, reason }) });
    },
    async frames(userId) {
      return (await testHook(base, `frames?userId=${userId}`)) as { sent: SocketFrame[]; received: SocketFrame[] };
    },
    async addBuddies(userId, count, namePrefix) {
      const made = await testHook(base, "buddies", { method: "POST", body: JSON.stringify({ userId, count, namePrefix }) });
      return (made as { buddies: { userId: number; imId: string; displayName: string }[] }).buddies;
    },
    async sendFrames(userId, frames) {
      await testHook(base, "send-frames", { method: "POST", body: JSON.stringify({ userId, frames }) });
    },
    async stop() {
      child.kill("SIGTERM");
      await exited;
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

export interface TestUser {
  email: string;
  password: string;
  displayName: string;
  token: string;
  userId: number;
  imId: string;
}

let userCount = 0;

/** Registers a new account straight over HTTP, for tests that need more than one user. */
export async function createUser(server: TestServer, displayName = `User ${userCount + 1}`): Promise<TestUser> {
  userCount += 1;
  const email = `user${userCount}.${process.pid}@example.test`;
  const password = "correct horse battery";
  const inviteCode = await server.invite();
  const registered = await fetch(`${server.base}/auth/register`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email, password, displayName, inviteCode }),
  });
  if (!registered.ok) throw new Error(`register failed: ${registered.status} ${await registered.text()}`);
  const { token } = (await registered.json()) as { token: string };
  const me = await fetch(`${server.base}/me`, { headers: { Authorization: `Bearer ${token}` } });
  const { userId, imId } = (await me.json()) as { userId: number; imId: string };
  return { email, password, displayName, token, userId, imId };
}
