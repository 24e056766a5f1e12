// Opening a conversation window from a long buddy list: the click on the buddy's row in the main
// window until the new window's first frame, its composer included, has been painted (a mark the
// window sets). Several buddies per run, each window opened once. Beside the median it gives the
// slowest opening and how many took over 300 ms: a stall of one opening in a few hides in a median.
//   node bench/message/open-window.mjs <olva-automation> [runs] [buddies]
import { By, until } from "selenium-webdriver";
import { launchApp, makeProfile, switchToLabel } from "../../e2e/lib/app.mjs";
import { buddyRow } from "../../e2e/lib/main-ui.mjs";
import { markTimeScript, PAINT_MARKS } from "../lib/marks.mjs";
import { clickInPage, settle, signIn } from "../lib/olva.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg, buddiesArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const buddyCount = Number(buddiesArg ?? 150);
const OPENED_PER_RUN = 5;
const SLOW_MS = 300;

async function markTime(driver, name, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const at = await driver.executeScript(`return ${markTimeScript(name)}`);
    if (at !== null) return at;
    if (Date.now() > deadline) throw new Error(`no mark ${name}`);
    await settle(50);
  }
}

async function once(run, { server, me, buddies }) {
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-open") });
  const { driver } = app;
  try {
    await signIn(app, me);
    // Buddies spread over the list, the last one included.
    const picked = Array.from({ length: OPENED_PER_RUN }, (_, i) => buddies[Math.floor(((i + 1) * (buddies.length - 1)) / OPENED_PER_RUN)]);
    await driver.wait(until.elementLocated(buddyRow(picked.at(-1).displayName)), 30000, "the whole buddy list");
    await settle(1000);
    const times = [];
    for (const buddy of picked) {
      await switchToLabel(driver, "main");
      const row = await driver.findElement(buddyRow(buddy.displayName));
      const clickedAt = await clickInPage(driver, row);
      await switchToLabel(driver, `chat-${buddy.userId}`, 30000);
      await driver.wait(until.elementLocated(By.css("textarea")), 30000, "the composer");
      times.push((await markTime(driver, PAINT_MARKS.COMPOSER)) - clickedAt);
      await settle(500);
    }
    console.log(`  run ${run}: ${times.map((t) => t.toFixed(0)).join(", ")} ms`);
    return times;
  } finally {
    await app.quit();
  }
}

const names = Array.from({ length: buddyCount }, (_, i) => `Buddy ${String(i + 1).padStart(3, "0")}`);
const scene = await startScene({ buddies: buddyCount, names });
const results = [];
try {
  for (let run = 0; run < runs; run++) results.push(await once(run, scene));
} finally {
  await scene.server.stop();
}
const all = results.flat();
reportFigures(`Opening a conversation window: click on a buddy row → composer painted, ${buddyCount} buddies (${runs} runs × ${OPENED_PER_RUN} windows)`, [
  { name: "median", value: median(all), unit: "ms", maxValue: SLOW_MS },
  { name: "slowest", value: Math.max(...all), unit: "ms" },
  { name: `openings over ${SLOW_MS} ms`, value: all.filter((t) => t > SLOW_MS).length, unit: `of ${all.length}`, digits: 0, maxValue: 0 },
], [`per run (ms): ${results.map((r) => r.map((t) => t.toFixed(0)).join("/")).join("; ")}`]);
