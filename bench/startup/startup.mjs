// Start-up: exec → the sign-in screen painted (the page's own mark), for olva, for the bare WebKitGTK
// baseline showing the same built page, and for Chromium in --app mode on that page served locally.
// The exec moment is stamped by a wrapper script that then becomes the program.
//   node bench/startup/startup.mjs <olva-automation> <startup-baseline> <dist> [runs]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { artifactsDir, launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { launchChromium, waitFor } from "../lib/chromium.mjs";
import { markTimeScript, PAINT_MARKS } from "../lib/marks.mjs";
import { reportFigures } from "../lib/report.mjs";
import { median } from "../lib/stats.mjs";
import { serveDist } from "../lib/static-server.mjs";

const [olva, baseline, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 7);
const stampExec = path.join(path.dirname(fileURLToPath(import.meta.url)), "stamp-exec.sh");
const painted = markTimeScript(PAINT_MARKS.SIGN_IN);

function stampFile() {
  return path.join(fs.mkdtempSync(path.join(os.tmpdir(), "olva-bench-")), "exec");
}
const execTime = (stamp) => Number(fs.readFileSync(stamp, "utf8").trim()) / 1e6;

/** A WebKitGTK program under WebKitWebDriver: exec → mark. */
async function underDriver(binary, args) {
  const stamp = stampFile();
  const app = await launchApp({ binary: stampExec, args: [binary, ...args], profile: makeProfile("bench"), extraEnv: { OLVA_BENCH_STAMP: stamp } });
  try {
    const at = await waitFor(() => app.driver.executeScript(`return ${painted}`), "the sign-in screen");
    return at - execTime(stamp);
  } finally {
    await app.quit();
  }
}

async function chromium(url) {
  const stamp = stampFile();
  const browser = await launchChromium({ url, wrapper: stampExec, env: { OLVA_BENCH_STAMP: stamp }, logDir: artifactsDir });
  try {
    const at = await waitFor(() => browser.evaluate(painted), "the sign-in screen in Chromium");
    return at - execTime(stamp);
  } finally {
    await browser.quit();
  }
}

const site = await serveDist(dist);
const results = { olva: [], baseline: [], chromium: [] };
try {
  for (let i = 0; i < runs; i++) {
    // Interleaved, so that drift of the machine touches all three alike.
    results.olva.push(await underDriver(olva, ["--automation"]));
    results.baseline.push(await underDriver(baseline, [dist, "--automation"]));
    results.chromium.push(await chromium(`${site.origin}/`));
  }
} finally {
  await site.close();
}
const m = Object.fromEntries(Object.entries(results).map(([k, v]) => [k, median(v)]));
reportFigures(`Start-up: exec → sign-in screen painted (${runs} runs, medians)`, [
  { name: "olva vs bare WebKitGTK", value: m.olva, unit: "ms", base: { name: "baseline", value: m.baseline }, maxRatio: 1.1 },
  { name: "olva vs Chromium --app", value: m.olva, unit: "ms", base: { name: "Chromium", value: m.chromium }, maxRatio: 0.8 },
], [`runs (ms): olva ${results.olva.map(Math.round).join(", ")}; baseline ${results.baseline.map(Math.round).join(", ")}; Chromium ${results.chromium.map(Math.round).join(", ")}`]);
