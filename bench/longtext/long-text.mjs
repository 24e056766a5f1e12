// Long texts: a received message body of one unbroken 256 KB word, and a 64 KB unbroken presence note,
// shown in the open conversation window. olva-server caps bodies and notes, so the two reach the window
// as the main window hands a received message and a presence change to it: the same cross-window
// events, emitted from the main window's page. For each: the emit until the frame holding the line
// (or the banner with the note) has been painted, and how much of the text the window shows.
//   node bench/longtext/long-text.mjs <olva-automation> [runs]
import { launchApp, makeProfile, switchToLabel } from "../../e2e/lib/app.mjs";
import { openConversation, signIn } from "../lib/olva.mjs";
import { reportFigures } from "../lib/report.mjs";
import { eachRun } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const BODY_LENGTH = 256 * 1024;
const NOTE_LENGTH = 64 * 1024;
const GIVE_UP_MS = 180_000;

// In the conversation window: calls `done` with the wall-clock time after the first painted frame that
// holds a new element whose text contains `marker`, and with the length of that element's text.
function awaitPainted(marker, done) {
  new MutationObserver((records, observer) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        const text = node.textContent ?? "";
        if (!text.includes(marker)) continue;
        observer.disconnect();
        const shown = text.length;
        requestAnimationFrame(() => setTimeout(() => done({ at: performance.timeOrigin + performance.now(), shown }), 0));
        return;
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
}

// In the main window: hands the event to the conversation window as the main window does; the moment
// of the hand-over, as wall-clock time.
function handOver(label, event, payload) {
  const ipc = globalThis[Symbol.for("velmo.ipc")];
  const at = performance.timeOrigin + performance.now();
  ipc.invoke("plugin:event|emit_to", { target: label, event, payload }).catch(() => {});
  return at;
}

/** Emits `event` to the conversation window and waits for `marker` to be painted there. */
async function shownAfter(driver, bob, event, payload, marker) {
  const label = `chat-${bob.userId}`;
  await switchToLabel(driver, label);
  await driver.executeScript(
    `window.__benchLong = null; (${awaitPainted})(arguments[0], (r) => { window.__benchLong = r; });`,
    marker,
  );
  await switchToLabel(driver, "main");
  const sentAt = await driver.executeScript(`return (${handOver})(arguments[0], arguments[1], arguments[2]);`, label, event, payload);
  await switchToLabel(driver, label);
  const deadline = Date.now() + GIVE_UP_MS;
  for (;;) {
    // A window still laying out answers no script: the wait itself is the measurement.
    const result = await driver.executeScript("return window.__benchLong").catch(() => null);
    if (result) return { ms: result.at - sentAt, shown: result.shown };
    if (Date.now() > deadline) return { ms: Infinity, shown: NaN };
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function once(run, { me, buddies: [bob] }) {
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-long") });
  try {
    await app.driver.manage().setTimeouts({ script: GIVE_UP_MS });
    await signIn(app, me);
    await openConversation(app, bob);
    const bodyMarker = `long-body-${run}-`;
    const body = await shownAfter(
      app.driver,
      bob,
      "chat:recv",
      { fromUserId: bob.userId, msgId: `long-${run}`, body: bodyMarker + "a".repeat(BODY_LENGTH - bodyMarker.length), ts: Date.now() },
      bodyMarker,
    );
    const noteMarker = `long-note-${run}-`;
    const note = await shownAfter(
      app.driver,
      bob,
      "presence:update",
      { userId: bob.userId, state: "away", note: noteMarker + "n".repeat(NOTE_LENGTH - noteMarker.length), nowPlaying: "", avatarVersion: 0 },
      noteMarker,
    );
    return { body, note };
  } finally {
    await app.quit();
  }
}

const results = await eachRun(runs, once);
const figure = (pick) => results.map((r) => pick(r).ms);
const worst = (values) => Math.max(...values);
reportFigures(`Long texts: received in the open conversation window → line painted (${runs} runs, medians)`, [
  { name: "a 256 KB unbroken message body", value: median(figure((r) => r.body)), unit: "ms", maxValue: 1000 },
  { name: "a 64 KB unbroken presence note", value: median(figure((r) => r.note)), unit: "ms", maxValue: 1000 },
], [
  `per run (ms): body ${figure((r) => r.body).map(Math.round).join(", ")}; note ${figure((r) => r.note).map(Math.round).join(", ")}; worst ${Math.round(worst(figure((r) => r.body)))} and ${Math.round(worst(figure((r) => r.note)))}`,
  `characters shown of the line holding each: body ${results.map((r) => r.body.shown).join(", ")} of ${BODY_LENGTH}; banner ${results.map((r) => r.note.shown).join(", ")} of ${NOTE_LENGTH}`,
]);
if (results.some((r) => !Number.isFinite(r.body.ms) || !Number.isFinite(r.note.ms))) process.exitCode = 1;
