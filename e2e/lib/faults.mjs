// Faults for the reliability scenarios: the program started so that WebDriver can attach to it again
// after a crash, its processes killed without warning, and the files it leaves behind read back.
import { spawn } from "node:child_process";
import fs from "node:fs";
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
