// Sounds while windows come and go: two members write four messages a second each, every one a
// sound in the user's group window, while the user closes and opens that window again and again and
// while the web process is killed. Every window goes on answering, and the web process keeps a
// bounded number of media pipelines however many messages have sounded.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { switchToLabel } from "../lib/app.mjs";
import { closeCurrentWindow, conversationText, eventually, groupRow, openGroup, shown, signIn, within } from "../lib/chat-ui.mjs";
import { launchAttachable } from "../lib/faults.mjs";
import { countOf, mediaThreads } from "../lib/processes.mjs";
import { SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";
import { startServer } from "../lib/server.mjs";

const ROUNDS = 20;
const WRITE_EVERY_MS = 250; // four messages a second from each member
// Two threads for each window that sounds (the main window and the group window), and two of a
// window still closing: a pipeline made per play, or one kept per closed window, goes past it.
const MEDIA_THREADS = 6;
// A deadlocked web process never answers; a busy one answers well within this.
const ANSWER_LIMIT_MS = 30000;

/** Every window of the program runs a script and gives its label back. */
async function everyWindowAnswers(driver, labels, when) {
  for (const label of labels) {
    await within(ANSWER_LIMIT_MS, switchToLabel(driver, label, ANSWER_LIMIT_MS), `the window ${label} ${when}`);
    const answered = await within(
      ANSWER_LIMIT_MS,
      driver.executeScript("return window[Symbol.for('velmo.ipc')].windowLabel"),
      `a script in ${label} ${when}`,
    );
    assert.equal(answered, label);
  }
}

describe("sounds while windows close, open and reload", () => {
  let server, ann, bob, cy, app, sockets, writers, label;
  let written = 0;

  before(async () => {
    server = await startServer();
    [ann, bob, cy] = [await server.account("Ann"), await server.account("Bob"), await server.account("Cyd")];
    await server.befriend(bob, ann);
    await server.befriend(bob, cy);
    app = await launchAttachable();
    await signIn(app, ann);
    await server.greeted(ann); // the invitation reaches only a socket that is open
    const group = await server.startGroup(bob, [ann, cy], [cy]);
    sockets = { bob: group.sockets[0], cy: group.sockets[1] };
    const { sessionId } = group;
    label = `group-${sessionId}`;
    await switchToLabel(app.driver, "main");
    await shown(app.driver, groupRow("Bob", "Cyd"), 20000);
    writers = Object.entries(sockets).map(([name, socket]) =>
      setInterval(() => socket.send("GROUP_MSG_SEND", { sessionId, body: `${name} writes ${++written}` }), WRITE_EVERY_MS),
    );
  });
  after(async () => {
    for (const writer of writers ?? []) clearInterval(writer);
    for (const socket of Object.values(sockets ?? {})) socket.close();
    await app?.quit();
    await server?.stop();
  });

  /** Waits until the group window shows a message written after this call. */
  const soundsArrive = async () => {
    const from = written;
    await eventually(async () => {
      const text = await within(ANSWER_LIMIT_MS, conversationText(app.driver), "the group window");
      return [...text.matchAll(/writes (\d+)/g)].some((m) => Number(m[1]) > from + 2);
    }, "new messages in the group window", ANSWER_LIMIT_MS);
  };

  const webProcess = () => {
    const [web] = app.webProcesses();
    assert.ok(web, "the program runs a web process");
    return web.pid;
  };

  it("goes on answering in every window, with a bounded number of media pipelines", { timeout: SCENARIO_TIMEOUT_MS }, async () => {
    const seen = [];
    for (let round = 0; round < ROUNDS; round++) {
      await within(ANSWER_LIMIT_MS, openGroup(app, label, "Bob", "Cyd"), `opening the group window (round ${round + 1})`);
      await soundsArrive();
      await within(ANSWER_LIMIT_MS, closeCurrentWindow(app.driver), `closing the group window (round ${round + 1})`);
      await everyWindowAnswers(app.driver, ["main"], `after closing the group window (round ${round + 1})`);
      seen.push(mediaThreads(webProcess()));
    }

    // Reloaded under the sounds: the web process killed while the group window plays them.
    await openGroup(app, label, "Bob", "Cyd");
    await soundsArrive();
    for (const p of app.webProcesses()) process.kill(p.pid, "SIGKILL");
    const driver = await app.attach();
    await switchToLabel(driver, "main", ANSWER_LIMIT_MS);
    await switchToLabel(driver, label, ANSWER_LIMIT_MS);
    await soundsArrive();
    await within(ANSWER_LIMIT_MS, closeCurrentWindow(driver), "closing the reloaded group window");
    await openGroup(app, label, "Bob", "Cyd");
    await soundsArrive();
    await everyWindowAnswers(driver, ["main", label], "at the end");

    const last = mediaThreads(webProcess());
    console.log(`media threads per round: ${seen.map(countOf).join(" ")}; at the end after ${written} messages: ${JSON.stringify(last)}`);
    assert.ok(countOf(last) <= MEDIA_THREADS, `media threads at the end: ${JSON.stringify(last)}`);
    assert.ok(Math.max(...seen.map(countOf)) <= MEDIA_THREADS, `media threads after each round: ${seen.map((s) => JSON.stringify(s)).join(" ")}`);
  });
});
