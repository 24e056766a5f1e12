// Debian's Chromium as the browser baseline: a real window under Xvfb in --app mode, a fresh profile
// on every launch, driven over the DevTools protocol on a pipe (no port, no extra package).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// The browser itself: Debian's launcher script adds extensions and flags of its own.
export const CHROMIUM = process.env.OLVA_BENCH_CHROMIUM ?? "/usr/lib/chromium/chromium";

/** The DevTools protocol over Chromium's pipe: JSON messages, each ended by a NUL byte. */
class Protocol {
  constructor(toBrowser, fromBrowser) {
    this.out = toBrowser;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = "";
    fromBrowser.setEncoding("utf8");
    fromBrowser.on("data", (chunk) => {
      buffer += chunk;
      for (let end = buffer.indexOf("\0"); end >= 0; end = buffer.indexOf("\0")) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        const waiting = this.pending.get(message.id);
        if (waiting) {
          this.pending.delete(message.id);
          if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
          else waiting.resolve(message.result);
        } else if (message.method) {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    this.out.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }
}

/**
 * Starts Chromium showing `url` in an app window of `width` × `height`. `wrapper` (optional) is a
 * program that is exec'ed first with Chromium and its arguments (the exec stamp of the start-up
 * benchmark). Returns { pid, pages, evaluate, quit }.
 */
export async function launchChromium({ url, width = 280, height = 520, wrapper, env = {}, logDir = os.tmpdir() }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "olva-bench-chromium-"));
  const args = [
    `--app=${url}`,
    `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`,
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--password-store=basic", // no desktop keyring on this machine to wait for
    "--remote-debugging-pipe",
  ];
  const log = fs.openSync(path.join(logDir, `chromium-${Date.now()}.log`), "w");
  const [program, argv] = wrapper ? [wrapper, [CHROMIUM, ...args]] : [CHROMIUM, args];
  // The browser reads the protocol on fd 3 and writes it on fd 4.
  const child = spawn(program, argv, { env: { ...process.env, ...env }, stdio: ["ignore", log, log, "pipe", "pipe"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const protocol = new Protocol(child.stdio[3], child.stdio[4]);
  const sessions = new Map(); // target id → session id

  async function pages() {
    const { targetInfos } = await protocol.send("Target.getTargets");
    return targetInfos.filter((t) => t.type === "page");
  }

  async function session(targetId) {
    if (!sessions.has(targetId)) {
      const { sessionId } = await protocol.send("Target.attachToTarget", { targetId, flatten: true });
      sessions.set(targetId, sessionId);
    }
    return sessions.get(targetId);
  }

  /** The value of `expression` in the page `targetId` (default: the first page), promises awaited. */
  async function evaluate(expression, targetId) {
    const target = targetId ?? (await waitFor(async () => (await pages())[0]?.targetId, "a page"));
    const { result, exceptionDetails } = await protocol.send(
      "Runtime.evaluate",
      { expression, returnByValue: true, awaitPromise: true, userGesture: true },
      await session(target),
    );
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  let done = false;
  async function quit() {
    if (done) return;
    done = true;
    await Promise.race([protocol.send("Browser.close").catch(() => {}), exited]);
    const gone = await Promise.race([exited.then(() => true), new Promise((r) => setTimeout(() => r(false), 5000))]);
    if (!gone) {
      child.kill("SIGKILL");
      await exited;
    }
    fs.closeSync(log);
    fs.rmSync(profile, { recursive: true, force: true });
  }

  return { pid: child.pid, pages, evaluate, quit };
}

/** Polls `probe` every 50 ms until it gives a truthy value; fails after `timeoutMs`. */
export async function waitFor(probe, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {
      // Not there yet (a page still loading, a target not attached).
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
