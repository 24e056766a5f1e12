// Faults for the reliability scenarios: the program started so that WebDriver can attach to it again
// after a crash, its processes killed without warning, the files it leaves behind read back, and a
// server that answers some requests wrongly.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { artifactsDir, inPage, makeProfile, screenshot, switchToLabel } from "./app.mjs";
import { eventually } from "./chat-ui.mjs";
import { freePort, waitForPort } from "./ports.mjs";
import { descendants } from "./processes.mjs";

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/**
 * Starts the program (the automation build) with its remote inspector on a port of its own, so
 * that a WebDriver session can be attached to it, and attached again after WebKit ended the first
 * one (a web process that dies ends the session, not the program). Returns
 * { program, profile, attach, driver, webProcesses, kill, quit }.
 */
export async function launchAttachable({ binary = process.env.OLVA_BIN, profile = makeProfile() } = {}) {
  if (!binary) throw new Error("OLVA_BIN is not set: the path of the automation build");
  const inspector = await freePort();
  fs.mkdirSync(artifactsDir, { recursive: true });
  const log = fs.openSync(path.join(artifactsDir, `program-${inspector}.log`), "w");
  const env = { ...process.env, ...profile.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` };
  const program = spawn(binary, ["--automation"], { env, stdio: ["ignore", log, log] });
  const exited = new Promise((resolve) => program.once("exit", resolve));
  await waitForPort(inspector, 30000);

  let service = null;
  let driver = null;
  const detach = () => {
    service?.kill("SIGKILL");
    service = driver = null;
  };
  const launched = {
    program,
    profile,
    get driver() {
      return driver;
    },
    /** A new WebDriver session on the running program; the previous one's driver is ended. */
    async attach() {
      detach();
      const port = await freePort();
      const driverLog = fs.openSync(path.join(artifactsDir, `webdriver-${port}.log`), "w");
      service = spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspector}`], {
        stdio: ["ignore", driverLog, driverLog],
      });
      service.once("exit", () => fs.closeSync(driverLog));
      await waitForPort(port);
      driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), {
        "webkitgtk:browserOptions": {},
      });
      return driver;
    },
    /** The program's web processes (WebKit names them WebKitWebProcess, cut to 15 characters). */
    webProcesses: () => descendants(program.pid).filter((p) => p.comm.startsWith("WebKitWebProces")),
    /** SIGKILL for the program; resolves once it and every process it started have gone. */
    async kill() {
      const tree = [{ pid: program.pid }, ...descendants(program.pid)];
      program.kill("SIGKILL");
      await exited;
      detach();
      await eventually(() => tree.every((p) => !alive(p.pid)), "the killed program's processes to end", 20000);
    },
    /** Ends the session, which closes the windows and so the program; kills what is left after 10 s. */
    async quit() {
      await Promise.race([driver?.quit(), new Promise((r) => setTimeout(r, 5000))]).catch(() => {});
      await Promise.race([exited, new Promise((r) => setTimeout(r, 10000))]);
      if (program.exitCode === null && program.signalCode === null) await launched.kill();
      detach();
      fs.closeSync(log);
    },
  };
  await launched.attach();
  return launched;
}

/** Every file under `folder`, as paths relative to it. */
export function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true }).filter((f) => fs.statSync(path.join(folder, f)).isFile());
}

/** The one-to-one history that `owner`'s program stored for `buddy`: every day file's entries, oldest day first. */
export function storedHistory(appData, owner, buddy) {
  const folder = path.join(appData, "OLVA", "history", `u_${owner}`, `b_${buddy}`);
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder)
    .filter((f) => /^\d{4}-\d{2}-\d{2}\.json$/.test(f))
    .sort()
    .flatMap((f) => {
      try {
        return JSON.parse(fs.readFileSync(path.join(folder, f), "utf8"));
      } catch {
        return [];
      }
    });
}

const invokeShell = (cmd, args) => window[Symbol.for("velmo.ipc")].invoke(cmd, args);

/** Raises the window labelled `label` (only the main window may) and saves its picture as `name`.png. */
export async function shootAttached(driver, label, name) {
  await switchToLabel(driver, "main");
  await inPage(driver, invokeShell, "plugin:window|set_focus", { label });
  await switchToLabel(driver, label);
  await new Promise((r) => setTimeout(r, 300));
  return screenshot(driver, name);
}

/**
 * A faulty server: a proxy on `listen` (the address the page was built against) in front of the real
 * olva-server at `target`, passing every request and the socket through, except the REST replies that
 * `replace` names, which it answers itself, and the socket while `holdSockets` is on, whose upgrade it
 * accepts and never answers, and the requests that `fault` names. Returns { replace(pathname, reply | null),
 * fault(pathname, fault | null), holdSockets(on), upgrades, stop }.
 */
export async function startFaultyProxy({ listen, target }) {
  const to = new URL(target);
  const replies = new Map();
  const faults = new Map();
  const held = [];
  // Every socket either side, so that stop ends them all: an upgraded client socket is no longer the
  // HTTP server's, and one whose peer has gone may never be read again to notice it.
  const sockets = new Set();
  const track = (socket) => {
    sockets.add(socket);
    socket.once("close", () => sockets.delete(socket));
  };
  let holding = false;
  let upgrades = 0;
  const server = http.createServer((request, response) => {
    // The preflight still goes to the server; the reply carries the server's own CORS header.
    const fake = request.method === "OPTIONS" ? null : replies.get(new URL(request.url, "http://x").pathname);
    if (fake) {
      request.resume();
      const headers = { "Content-Type": fake.contentType ?? "application/json", "Access-Control-Allow-Origin": "*", ...fake.headers };
      response.writeHead(fake.status ?? 200, headers);
      response.end(fake.body);
      return;
    }
    const fault = request.method === "OPTIONS" ? null : faults.get(new URL(request.url, "http://x").pathname);
    // The network gone silent: the request is taken and never goes on, nor is it answered.
    if (fault === "silent") return;
    const upstream = http.request(
      { host: to.hostname, port: to.port, method: request.method, path: request.url, headers: request.headers },
      (answer) => {
        if (fault === "replyLost") {
          // The server has handled it; its reply never reaches the program.
          answer.resume();
          answer.once("end", () => request.socket.destroy());
          return;
        }
        response.writeHead(answer.statusCode, answer.statusMessage, answer.headers);
        answer.pipe(response);
      },
    );
    upstream.once("error", () => response.destroy());
    request.pipe(upstream);
  });
  // The socket: the upgrade request goes on as it came, then both directions are piped.
  server.on("upgrade", (request, client, head) => {
    upgrades += 1;
    if (holding) {
      held.push(client);
      return;
    }
    const upstream = net.connect(Number(to.port), to.hostname, () => {
      const lines = [`${request.method} ${request.url} HTTP/1.1`];
      for (let i = 0; i < request.rawHeaders.length; i += 2) lines.push(`${request.rawHeaders[i]}: ${request.rawHeaders[i + 1]}`);
      upstream.write(`${lines.join("\r\n")}\r\n\r\n`);
      if (head.length) upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    track(upstream);
    const end = () => {
      upstream.destroy();
      client.destroy();
    };
    upstream.once("error", end);
    client.once("error", end);
  });
  server.on("connection", track);
  const { hostname, port } = new URL(listen);
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(Number(port), hostname, resolve);
  });
  return {
    /** From now on answers `pathname` with `reply` ({ status, body, contentType, headers }), or passes it through again (null). */
    replace(pathname, reply) {
      if (reply) replies.set(pathname, reply);
      else replies.delete(pathname);
    },
    /**
     * From now on requests to `pathname` meet `fault`: "replyLost" (the server handles them, their replies
     * are cut off), "silent" (they never go on and are never answered); null passes them through again.
     */
    fault(pathname, fault) {
      if (fault) faults.set(pathname, fault);
      else faults.delete(pathname);
    },
    /** From now on leaves every socket's upgrade unanswered (on), or passes sockets through again (off). */
    holdSockets(on) {
      holding = on;
      if (!on) for (const client of held.splice(0)) client.destroy();
    },
    /** How many socket upgrades have been asked for so far. */
    get upgrades() {
      return upgrades;
    },
    stop: () =>
      new Promise((resolve) => {
        held.length = 0;
        for (const socket of sockets) socket.destroy();
        server.close(resolve);
      }),
  };
}
