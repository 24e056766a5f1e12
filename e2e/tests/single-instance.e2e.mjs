// One program per profile: a second start on a profile in use hands over to the running program and
// leaves without connecting or writing, or is refused when there is no session bus or the first is
// stopped; the first goes on; another profile runs beside it.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, programRunning, switchToLabel } from "../lib/app.mjs";
import { button, eventually, openConversation, sendMessage, shown, signIn, waitForLine } from "../lib/chat-ui.mjs";
import { storedHistory } from "../lib/faults.mjs";
import { focusLabel, windowQuery } from "../lib/main-ui.mjs";
import { descendants } from "../lib/processes.mjs";
import { startServer } from "../lib/server.mjs";

// A second start decides before it opens a window, so it ends at once; this is room for a loaded machine.
const SECOND_START_LIMIT_MS = 10000;
// Next to a stopped first program it waits a few seconds for an answer; the session bus's own wait is 25 s.
const BESIDE_STOPPED_LIMIT_MS = 15000;
// The one line of a start that the lock refuses.
const REFUSAL = /^error while running velmo application: another instance is already running on .*local\.olva\n$/;

/** Starts the program (no automation) on `profile` and resolves with how it ended and what it wrote. */
function startAgain(profile, extraEnv = {}, limitMs = SECOND_START_LIMIT_MS) {
  const child = spawn(process.env.OLVA_BIN, [], { env: { ...process.env, ...profile.env, ...extraEnv }, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (c) => (stdout += c));
  child.stderr.on("data", (c) => (stderr += c));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the second start still runs after ${limitMs} ms`));
    }, limitMs);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

/** Every file and folder under `folder` with its size and modification time. */
function snapshot(folder) {
  const entries = {};
  for (const name of fs.readdirSync(folder, { recursive: true })) {
    const stat = fs.statSync(path.join(folder, name));
    entries[name] = `${stat.isDirectory() ? "dir" : stat.size} ${stat.mtimeMs}`;
  }
  return entries;
}

const hellos = async (server, user) => (await server.frames(user.userId)).received.filter((f) => f.type === "HELLO").length;

describe("one program per profile", () => {
  let server, ann, bob, appA, appB;

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    // Two profiles at once on one session bus.
    [appA, appB] = await Promise.all([launchApp(), launchApp()]);
    await Promise.all([signIn(appA, ann), signIn(appB, bob)]);
    await eventually(async () => (await hellos(server, ann)) === 1, "Ann's socket greeting");
  });
  after(async () => {
    await Promise.all([appA?.quit(), appB?.quit()]);
    await server?.stop();
  });

  it("hands a second start over to the running program, which comes to the front", async () => {
    await openConversation(appA, bob);
    await focusLabel(appA.driver, `chat-${bob.userId}`);
    assert.equal(await windowQuery(appA.driver, "is_focused", "main"), false);
    await new Promise((r) => setTimeout(r, 1500)); // let the delayed settings and history writes land
    const before = snapshot(appA.profile.appData);

    const second = await startAgain(appA.profile);
    assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
    assert.deepEqual(snapshot(appA.profile.appData), before, "the second start changed no file");

    await eventually(async () => (await windowQuery(appA.driver, "is_focused", "main")) === true, "the main window to come to the front");
    assert.equal(await hellos(server, ann), 1, "the second start opened no connection");
    assert.ok(programRunning(appA) && programRunning(appB), "both profiles still run");
  });

  it("refuses a second start with one line when there is no session bus", async () => {
    const before = snapshot(appA.profile.appData);
    const second = await startAgain(appA.profile, { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus" });
    assert.equal(second.code, 101);
    assert.match(second.stderr, REFUSAL);
    assert.deepEqual(snapshot(appA.profile.appData), before, "the refused start changed no file");
    assert.equal(await hellos(server, ann), 1);
  });

  it("refuses a second start beside a stopped first program within seconds, and hands over again once it goes on", async () => {
    const program = descendants(appA.service.pid).find((p) => p.ppid === appA.service.pid);
    const before = snapshot(appA.profile.appData);
    process.kill(program.pid, "SIGSTOP");
    let second;
    try {
      second = await startAgain(appA.profile, {}, BESIDE_STOPPED_LIMIT_MS);
    } finally {
      process.kill(program.pid, "SIGCONT");
    }
    assert.equal(second.code, 101);
    assert.match(second.stderr, REFUSAL);
    assert.deepEqual(snapshot(appA.profile.appData), before, "the refused start changed no file");
    assert.deepEqual(await startAgain(appA.profile), { code: 0, signal: null, stdout: "", stderr: "" });
  });

  it("keeps sending and receiving in the first program, and stores both messages", async () => {
    await focusLabel(appA.driver, `chat-${bob.userId}`);
    await sendMessage(appA.driver, "sent after the second start");
    await waitForLine(appA.driver, "sent after the second start");
    await openConversation(appB, ann);
    await sendMessage(appB.driver, "received after the second start");
    await switchToLabel(appA.driver, `chat-${bob.userId}`);
    await waitForLine(appA.driver, "received after the second start");
    await eventually(() => {
      const bodies = storedHistory(appA.profile.appData, ann.userId, bob.userId).map((e) => e.body);
      return bodies.includes("sent after the second start") && bodies.includes("received after the second start");
    }, "both messages in Ann's history file");
  });

  it("starts normally on the profile once the first program has quit", async () => {
    const profile = appA.profile;
    await appA.quit();
    appA = await launchApp({ profile });
    await switchToLabel(appA.driver, "main");
    await shown(appA.driver, button("Start group chat"), 20000); // the stored session signs in again
    await eventually(async () => (await hellos(server, ann)) === 2, "the new program's socket greeting");
  });
});
