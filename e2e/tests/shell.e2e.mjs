// The shell's services in the real engine: grants per window, scoped files, the event bus, the close
// flow, and the windows carrying on while a link's opener runs.
import assert from "node:assert/strict";
import fs from "node:fs";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { inPage, launchApp, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { eventually } from "../lib/main-ui.mjs";

const invoke = (cmd, args) => window[Symbol.for("velmo.ipc")].invoke(cmd, args);

// Installs a listener that records every envelope it gets under window.__heard[name].
const listen = async (name) => {
  const ipc = window[Symbol.for("velmo.ipc")];
  window.__heard ??= {};
  window.__heard[name] ??= [];
  const handler = ipc.registerCallback((e) => window.__heard[name].push(e));
  return ipc.invoke("plugin:event|listen", { event: name, handler });
};
const heard = (name) => (window.__heard?.[name] ?? []).map((e) => e.payload);

const childPids = (pid) => {
  try {
    return execFileSync("ps", ["--ppid", String(pid), "-o", "pid="], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    return [];
  }
};

async function openChatWindow(driver) {
  const opened = await inPage(driver, invoke, "plugin:webview|create_webview_window", {
    options: { label: "chat-1", url: "/chat?buddy=1", title: "chat", width: 420, height: 520, resizable: true },
  });
  assert.deepEqual(opened, { ok: true, value: null });
}

describe("shell services", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitForLoad(app.driver);
    await openChatWindow(app.driver);
  });
  after(async () => app?.quit());

  it("grants files, paths and focus to the main window only", async () => {
    const { driver } = app;
    const appData = path.join(app.profile.appData, "OLVA");
    const cases = [
      ["plugin:path|resolve_directory", { directory: "AppData" }],
      ["plugin:window|set_focus", {}],
      ["plugin:fs|read_text_file", { path: path.join(appData, "missing.json") }],
    ];
    await switchToLabel(driver, "main");
    const main = await Promise.all(cases.map(([cmd, args]) => inPage(driver, invoke, cmd, args)));
    assert.deepEqual(main[0], { ok: true, value: app.profile.appData });
    assert.deepEqual(main[1], { ok: true, value: null });
    assert.equal(main[2].ok, false); // allowed, but the file does not exist
    assert.doesNotMatch(main[2].error, /not allowed by ACL/);

    await switchToLabel(driver, "chat-1");
    for (const [cmd, args] of cases) {
      assert.deepEqual(await inPage(driver, invoke, cmd, args), { ok: false, error: `Command ${cmd} not allowed by ACL` });
    }
    const focused = await inPage(driver, invoke, "plugin:window|is_focused", {}); // a query W2 holds
    assert.equal(focused.ok, true);
    assert.equal(typeof focused.value, "boolean");
  });

  it("lets the main window write and read its settings file, and nothing outside its folder", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    const folder = path.join(app.profile.appData, "OLVA");
    const file = path.join(folder, "settings.json");
    const text = JSON.stringify({ ui: { language: "da" } }, null, 2);
    assert.deepEqual(await inPage(driver, invoke, "plugin:fs|mkdir", { path: folder, options: { recursive: true } }), { ok: true, value: null });
    assert.deepEqual(await inPage(driver, invoke, "plugin:fs|write_text_file", { path: file, contents: text }), { ok: true, value: null });
    assert.deepEqual(await inPage(driver, invoke, "plugin:fs|read_text_file", { path: file }), { ok: true, value: text });
    assert.equal(fs.readFileSync(file, "utf8"), text);
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    assert.deepEqual(await inPage(driver, invoke, "plugin:fs|read_text_file", { path: "/etc/hostname" }), {
      ok: false,
      error: "forbidden path: /etc/hostname",
    });
  });

  it("delivers events to every window, to one label, and never to later listeners", async () => {
    const { driver } = app;
    await switchToLabel(driver, "chat-1");
    await inPage(driver, listen, "t:all");
    await inPage(driver, listen, "t:to");
    await switchToLabel(driver, "main");
    await inPage(driver, listen, "t:all");
    await inPage(driver, listen, "t:to");
    await inPage(driver, invoke, "plugin:event|emit", { event: "t:early", payload: { n: 0 } });
    await inPage(driver, invoke, "plugin:event|emit", { event: "t:all", payload: { n: 1 } });
    await inPage(driver, invoke, "plugin:event|emit_to", { target: "chat-2", event: "t:to", payload: { n: 2 } });
    await inPage(driver, invoke, "plugin:event|emit_to", { target: "chat-1", event: "t:to", payload: { n: 3 } });
    await inPage(driver, listen, "t:early");
    await new Promise((r) => setTimeout(r, 300));

    assert.deepEqual(await driver.executeScript(`return (${heard})("t:all")`), [{ n: 1 }]);
    assert.deepEqual(await driver.executeScript(`return (${heard})("t:to")`), []);
    assert.deepEqual(await driver.executeScript(`return (${heard})("t:early")`), []);
    await switchToLabel(driver, "chat-1");
    assert.deepEqual(await driver.executeScript(`return (${heard})("t:all")`), [{ n: 1 }]);
    assert.deepEqual(await driver.executeScript(`return (${heard})("t:to")`), [{ n: 3 }]);
    const refused = await inPage(driver, invoke, "plugin:event|emit", { event: "bad name!", payload: null });
    assert.equal(refused.ok, false);
  });

  it("runs the main window's close-requested listener, then destroys it and quits", async () => {
    const { driver, service } = app;
    await switchToLabel(driver, "main");
    const marker = path.join(app.profile.appData, "OLVA", "closing.txt");
    await driver.executeScript(
      `const ipc = window[Symbol.for("velmo.ipc")];
       const handler = ipc.registerCallback(async () => {
         await ipc.invoke("plugin:fs|write_text_file", { path: arguments[0], contents: "closing" });
         await ipc.invoke("plugin:window|destroy", {});
       });
       return ipc.invoke("plugin:event|listen", { event: "velmo://close-requested", handler });`,
      marker,
    );
    assert.notEqual(childPids(service.pid).length, 0);
    await driver.executeScript(`window[Symbol.for("velmo.ipc")].invoke("plugin:window|close", {}); return null;`).catch(() => {});
    const deadline = Date.now() + 10000;
    while (childPids(service.pid).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.equal(childPids(service.pid).length, 0, "the program is still running");
    assert.equal(fs.readFileSync(marker, "utf8"), "closing");
  });
});

describe("open_url while the desktop's opener runs", () => {
  let app, bin;
  before(async () => {
    bin = fs.mkdtempSync(path.join(os.tmpdir(), "olva-e2e-opener-"));
    // An opener that records its argument and stays until the test lets it go (at most 60 s, so a
    // shell that waited for it still ends), then fails with status 3.
    fs.writeFileSync(
      path.join(bin, "xdg-open"),
      `#!/bin/sh\nprintf '%s\\n' "$*" > '${bin}/started'\n` +
        `i=0; while [ ! -e '${bin}/gate' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nexit 3\n`,
      { mode: 0o755 },
    );
    app = await launchApp({ extraEnv: { PATH: `${bin}:${process.env.PATH}` } });
    await waitForLoad(app.driver);
    await openChatWindow(app.driver);
  });
  after(async () => {
    fs.writeFileSync(path.join(bin, "gate"), "");
    await app?.quit();
    fs.rmSync(bin, { recursive: true, force: true });
  });

  it("answers other windows and delivers events meanwhile, and answers once the opener exits", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    await inPage(driver, listen, "t:during");
    await driver.executeScript(
      `window.__opened = null;
       window[Symbol.for("velmo.ipc")].invoke("open_url", { url: " https://example.test/a?b=1 " })
         .then(() => (window.__opened = { ok: true }), (e) => (window.__opened = { ok: false, error: e.message }));
       return null;`,
    );
    await eventually(() => fs.existsSync(path.join(bin, "started")), { what: "the opener started" });

    // While it runs, the other window's calls are answered and its event reaches the waiting window.
    await switchToLabel(driver, "chat-1");
    const focused = await inPage(driver, invoke, "plugin:window|is_focused", {});
    assert.equal(focused.ok, true);
    assert.deepEqual(await inPage(driver, invoke, "plugin:event|emit", { event: "t:during", payload: { n: 1 } }), { ok: true, value: null });
    await switchToLabel(driver, "main");
    await eventually(async () => (await driver.executeScript(`return (${heard})("t:during")`)).length > 0, { what: "the event" });
    assert.deepEqual(await driver.executeScript(`return (${heard})("t:during")`), [{ n: 1 }]);

    assert.equal(await driver.executeScript("return window.__opened"), null, "answered while the opener still ran");
    assert.equal(fs.readFileSync(path.join(bin, "started"), "utf8"), "https://example.test/a?b=1\n");
    fs.writeFileSync(path.join(bin, "gate"), "");
    const opened = await eventually(() => driver.executeScript("return window.__opened"), { what: "the answer" });
    assert.deepEqual(opened, { ok: false, error: "Launcher xdg-open https://example.test/a?b=1 failed with exit status 3" });
  });
});
