// Catch-up: a conversation opened after a buddy sent 1,000 messages while the program was closed.
// Two figures from the click on the buddy's row: the newest line painted (the first history page's
// mark), and every one of the 1,000 reached by scrolling up to the oldest.
//   node bench/history/catch-up.mjs <olva-automation> [runs]
import { launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { waitFor } from "../lib/chromium.mjs";
import { markTimeScript, PAINT_MARKS } from "../lib/marks.mjs";
import { signInAndOpen } from "../lib/olva.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const AWAY = 1000;
const body = (i) => `Away line ${String(i).padStart(4, "0")}: a message of an ordinary length, with a few words in it.`;

// Runs in the conversation window: scrolls to the top each frame, which draws earlier lines, until the
// oldest message is drawn; gives that moment's wall-clock time.
const REACH_OLDEST = `
  const [oldest, done] = [arguments[0], arguments[arguments.length - 1]];
  const step = () => {
    const list = document.querySelector("[data-testid=chat-message-list]");
    if (list && list.innerText.includes(oldest)) return done(performance.timeOrigin + performance.now());
    if (list) list.scrollTop = 0;
    requestAnimationFrame(step);
  };
  step();`;

/** One run on a fresh conversation: ms from the click to the newest line painted and to the oldest reached. */
async function once() {
  const scene = await startScene({ buddies: 1 });
  const { server, me, buddies: [bob] } = scene;
  let app;
  try {
    // Sent while Ann's program is not running: only the server holds them.
    for (let i = 1; i <= AWAY; i++) await server.call("POST", "/messages", { toUserId: me.userId, body: body(i), attachments: [] }, bob.token);
    app = await launchApp({ binary: olva, profile: makeProfile("bench-catchup") });
    const { driver } = app;
    const clickedAt = await signInAndOpen(app, me, bob);
    await driver.manage().setTimeouts({ script: 60000 });
    const reachedAt = await driver.executeAsyncScript(REACH_OLDEST, body(1));
    const newestAt = await waitFor(() => driver.executeScript(`return ${markTimeScript(PAINT_MARKS.HISTORY_PAGE)}`), "the first history page");
    const lines = await driver.executeScript(`return document.querySelectorAll("[data-testid=chat-message]").length`);
    if (lines < AWAY) throw new Error(`only ${lines} of ${AWAY} lines drawn`);
    return { newest: newestAt - clickedAt, all: reachedAt - clickedAt };
  } finally {
    await app?.quit();
    await server.stop();
  }
}

const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
const newest = results.map((r) => r.newest);
const all = results.map((r) => r.all);
reportFigures(`Catch-up: open a conversation after ${AWAY.toLocaleString("en")} messages arrived while the program was closed (${runs} runs, medians)`, [
  { name: "click → newest line painted", value: median(newest), unit: "ms", maxValue: 1000 },
  { name: `click → all ${AWAY.toLocaleString("en")} reachable by scrolling`, value: median(all), unit: "ms", maxValue: 3000 },
], [`runs (ms): newest ${newest.map(Math.round).join(", ")}; all ${all.map(Math.round).join(", ")}`]);
