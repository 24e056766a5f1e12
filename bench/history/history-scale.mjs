// History scale: opening a buddy's conversation window until its first history page is painted (the
// page's own mark), for a profile holding a year of day files of that buddy (365 × 250 entries)
// against one holding a single day of 250.
//   node bench/history/history-scale.mjs <olva-automation> [runs]
import fs from "node:fs";
import path from "node:path";
import { launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { waitFor } from "../lib/chromium.mjs";
import { markTimeScript, PAINT_MARKS } from "../lib/marks.mjs";
import { signInAndOpen } from "../lib/olva.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 7);
const PER_DAY = 250;

const pad = (n) => String(n).padStart(2, "0");
const dayKey = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** Day files of the last `days` days up to today, written as the history store writes them. */
function writeHistory(profile, me, buddy, days) {
  const folder = path.join(profile.appData, "OLVA", "history", `u_${me.userId}`, `b_${buddy.userId}`);
  fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  const today = new Date();
  for (let back = days - 1; back >= 0; back--) {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back, 9);
    const entries = Array.from({ length: PER_DAY }, (_, i) => ({
      id: `hist-${dayKey(day)}-${i}`,
      dir: i % 2 ? "out" : "in",
      body: `Line ${i} of ${dayKey(day)}: a message of an ordinary length, with a few words in it.`,
      ts: day.getTime() + i * 60_000,
      attachments: [],
    }));
    fs.writeFileSync(path.join(folder, `${dayKey(day)}.json`), JSON.stringify(entries, null, 2), { mode: 0o600 });
  }
  fs.writeFileSync(path.join(folder, "latest.json"), JSON.stringify({ day: dayKey(today) }, null, 2), { mode: 0o600 });
}

/** Signs in on a profile with `days` days of history, then opens the buddy's window: ms until its first page. */
async function once(scene, days) {
  const { me, buddies: [bob] } = scene;
  const profile = makeProfile("bench-hist");
  writeHistory(profile, me, bob, days);
  const app = await launchApp({ binary: olva, profile });
  try {
    const { driver } = app;
    const clickedAt = await signInAndOpen(app, me, bob);
    const shownAt = await waitFor(() => driver.executeScript(`return ${markTimeScript(PAINT_MARKS.HISTORY_PAGE)}`), "the first history page");
    return shownAt - clickedAt;
  } finally {
    await app.quit();
    // A year of day files is large: remove it. The engine's processes may still be writing their
    // caches after the quit, and what they leave is small.
    try {
      fs.rmSync(profile.home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    } catch {}
  }
}

const scene = await startScene({ buddies: 1 });
const year = [];
const day = [];
try {
  for (let i = 0; i < runs; i++) {
    year.push(await once(scene, 365));
    day.push(await once(scene, 1));
  }
} finally {
  await scene.server.stop();
}
reportFigures(`History scale: open a conversation window → first history page painted (${runs} runs, medians)`, [
  { name: "a year of day files (365 × 250)", value: median(year), unit: "ms", base: { name: "one day (250)", value: median(day) }, maxRatio: 1.2 },
], [`runs (ms): year ${year.map(Math.round).join(", ")}; one day ${day.map(Math.round).join(", ")}`]);
