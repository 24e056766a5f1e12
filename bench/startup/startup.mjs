// Start-up: exec → page load event, for olva and for the bare WebKitGTK baseline showing the same page.
// Both run under WebKitWebDriver in the same way; the exec moment is stamped by a wrapper script.
//   node bench/startup/startup.mjs <olva-automation> <startup-baseline> <dist> [runs]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchApp, makeProfile, waitForLoad } from "../../e2e/lib/app.mjs";

const [olva, baseline, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 7);
const stampExec = path.join(path.dirname(new URL(import.meta.url).pathname), "stamp-exec.sh");

async function once(binary, args) {
  const stamp = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "olva-bench-")), "exec");
  const app = await launchApp({ binary: stampExec, args: [binary, ...args], profile: makeProfile("bench"), extraEnv: { OLVA_BENCH_STAMP: stamp } });
  try {
    await waitForLoad(app.driver);
    const loadAt = await app.driver.executeScript(
      "const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.loadEventEnd;");
    const execAt = Number(fs.readFileSync(stamp, "utf8").trim()) / 1e6;
    return loadAt - execAt;
  } finally {
    await app.quit();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { olva: [], baseline: [] };
for (let i = 0; i < runs; i++) {
  // Interleaved, so that drift of the machine touches both alike.
  results.olva.push(await once(olva, ["--automation"]));
  results.baseline.push(await once(baseline, [dist, "--automation"]));
}
const m = { olva: median(results.olva), baseline: median(results.baseline) };
console.log(`startup (exec → load event, ${runs} runs, median): olva ${m.olva.toFixed(0)} ms, ` +
  `baseline ${m.baseline.toFixed(0)} ms, ratio ${(m.olva / m.baseline).toFixed(2)}`);
