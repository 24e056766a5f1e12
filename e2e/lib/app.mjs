// Starts the real program under WebKitWebDriver, each instance with its own HOME and XDG folders.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { WebDriver, until } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { freePort, waitForPort } from "./ports.mjs";
import { descendants, ended } from "./processes.mjs";

export const artifactsDir = process.env.OLVA_E2E_ARTIFACTS ?? path.resolve("build/e2e-artifacts");

/** A fresh profile: HOME with its XDG folders. Reuse one to start the program again on the same data. */
export function makeProfile(name = "profile") {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `olva-e2e-${name}-`));
  const xdg = {
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_STATE_HOME: path.join(home, ".local/state"),
  };
  for (const dir of Object.values(xdg)) fs.mkdirSync(dir, { recursive: true });
  return { home, env: { HOME: home, ...xdg }, appData: path.join(xdg.XDG_DATA_HOME, "local.olva") };
}

/**
 * Launches `binary` (the automation build) through its own WebKitWebDriver.
 * Returns { driver, profile, quit }. `extraEnv` reaches the program (e.g. a PATH with stub launchers).
 */
export async function launchApp({ binary = process.env.OLVA_BIN, profile = makeProfile(), extraEnv = {}, args = ["--automation"] } = {}) {
  if (!binary) throw new Error("OLVA_BIN is not set: the path of the automation build");
  const port = await freePort();
  const env = { ...process.env, ...profile.env, ...extraEnv };
  const log = fs.openSync(path.join(artifactsDir, `webdriver-${port}.log`), "w");
  const service = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", log, log] });
  const exited = new Promise((resolve) => service.once("exit", resolve));
  await waitForPort(port);
  // No browserName: WebKitWebDriver takes whatever program the options name.
  const executor = new Executor(new HttpClient(`http://127.0.0.1:${port}`));
  const driver = await WebDriver.createSession(executor, { "webkitgtk:browserOptions": { binary, args } });
  let done = false;
  // Resolves once the program and every process it started have ended: the next start on the same
  // profile must not meet this one still holding it. What outlives 10 s is killed.
  const quit = async () => {
    if (done) return;
    done = true;
    const program = descendants(service.pid);
    await driver.quit().catch(() => {});
    service.kill("SIGTERM");
    await exited;
    const deadline = Date.now() + 10000;
    while (!program.every((p) => ended(p.pid)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    for (const p of program) if (!ended(p.pid)) process.kill(p.pid, "SIGKILL");
    while (!program.every((p) => ended(p.pid))) await new Promise((r) => setTimeout(r, 50));
    fs.closeSync(log);
  };
  return { driver, profile, quit, service };
}

/** Whether the program that `launchApp` started (a child of its WebKitWebDriver) still runs. */
export function programRunning(app) {
  try {
    return execFileSync("ps", ["--ppid", String(app.service.pid), "-o", "pid="], { encoding: "utf8" }).trim() !== "";
  } catch {
    return false; // ps exits 1 when it lists nothing
  }
}

/** Waits until the document of the current window has loaded. */
export async function waitForLoad(driver, timeoutMs = 15000) {
  await driver.wait(async () => (await driver.executeScript("return document.readyState")) === "complete", timeoutMs);
}

// Runs in the page: repaints one invisible pixel for about two seconds. The engine can take a
// window's picture only after its next repaint, which an idle page never makes (seen in sessions
// attached after a crash, and in every window without GPU compositing).
function repaintBriefly() {
  const dot = document.createElement("div");
  dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none";
  document.body.append(dot);
  let frame = 0;
  const step = () => {
    dot.style.background = frame++ % 2 ? "rgba(0,0,0,0)" : "rgba(0,0,0,0.004)";
    if (frame < 120) requestAnimationFrame(step);
    else dot.remove();
  };
  requestAnimationFrame(step);
}

/**
 * Runs in the page: the texts of the elements matching `selector` that are not drawn as the colour
 * emoji font draws them: each drawn on a canvas in its own font stack, and again in the emoji family
 * alone (an emoji in its text form, or taken from a text font's outline copy, differs).
 */
export function glyphsNotInColourEmoji(selector) {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 64;
  const context = canvas.getContext("2d");
  const draw = (text, family) => {
    context.clearRect(0, 0, 64, 64);
    context.font = `40px ${family}`;
    context.fillText(text, 4, 48);
    return canvas.toDataURL();
  };
  const elements = [...document.querySelectorAll(selector)];
  if (elements.length === 0) return [`nothing matches ${selector}`];
  return elements
    .map((element) => [element.textContent.trim(), getComputedStyle(element).fontFamily])
    .filter(([glyph, family]) => draw(glyph, family) !== draw(glyph, "emoji"))
    .map(([glyph]) => glyph);
}

/** Saves a PNG of the current window under the artifacts folder. */
export async function screenshot(driver, name) {
  await driver.executeScript(`(${repaintBriefly})()`);
  fs.mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
  return file;
}

/** Switches to the window whose page runs in the shell window with `label`. */
export async function switchToLabel(driver, label, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    for (const handle of await driver.getAllWindowHandles()) {
      let current;
      try {
        await driver.switchTo().window(handle);
        current = await driver.executeScript("return window[Symbol.for('velmo.ipc')]?.windowLabel ?? null");
      } catch (e) {
        // A window that closes itself while the handles are read (the start-group window) is skipped.
        if (e.name === "NoSuchWindowError") continue;
        throw e;
      }
      if (current === label) return handle;
    }
    if (Date.now() > deadline) throw new Error(`no window labelled ${label}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Runs an async function in the page; its result (or its error's message) comes back. */
export async function inPage(driver, fn, ...args) {
  const result = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     Promise.resolve((${fn.toString()})(...Array.from(arguments).slice(0, -1)))
       .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message !== undefined ? e.message : e) }));`,
    ...args,
  );
  return result;
}

export { until };
