// Memory: PSS summed over the whole process tree once it has settled, for olva signed in with the
// main window alone and then with three conversation windows open, against Chromium --app showing
// the same page signed in as the same user, with one window and then four (three opened by
// window.open on the conversation route).
//   node bench/memory/memory.mjs <olva-automation> <dist> [runs]
import { artifactsDir, launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { launchChromium, waitFor } from "../lib/chromium.mjs";
import { openConversation, programPid, settle, signIn } from "../lib/olva.mjs";
import { treeMemory } from "../lib/pss.mjs";
import { reportFigures } from "../lib/report.mjs";
import { chatRoute, startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";
import { serveDist } from "../lib/static-server.mjs";

const [olva, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const SETTLE_MS = Number(process.env.OLVA_BENCH_SETTLE_MS ?? 8000);

/** Settled PSS: the median of three samples a second apart, after the settling time. */
async function settledPss(pid) {
  await settle(SETTLE_MS);
  const samples = [];
  for (let i = 0; i < 3; i++) {
    if (i) await settle(1000);
    samples.push(treeMemory(pid).mib);
  }
  return median(samples);
}

async function olvaRun({ me, buddies }) {
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-mem") });
  try {
    await signIn(app, me);
    const pid = programPid(app);
    const one = await settledPss(pid);
    for (const buddy of buddies) await openConversation(app, buddy);
    const four = await settledPss(pid);
    return { one, four, processes: treeMemory(pid).parts.length };
  } finally {
    await app.quit();
  }
}

async function chromiumRun({ me, buddies }, site) {
  // A first document of the same origin stores the session token, then becomes the main route.
  const seed = `${site.origin}/__bench/seed?token=${encodeURIComponent(me.token)}`;
  const browser = await launchChromium({ url: seed, logDir: artifactsDir });
  try {
    await waitFor(() => browser.evaluate("location.pathname === '/' && document.readyState === 'complete'"), "the main route");
    const one = await settledPss(browser.pid);
    // One at a time, as a user opens them: popups opened in one burst may stay blank.
    for (const buddy of buddies) {
      const route = chatRoute(me, buddy);
      await browser.evaluate(`void window.open(${JSON.stringify(route)}, "_blank", "popup,width=420,height=520")`);
      await waitFor(async () => {
        const page = (await browser.pages()).find((p) => p.url.endsWith(route));
        return page && (await browser.evaluate("document.readyState === 'complete' && !!document.querySelector('textarea')", page.targetId));
      }, `the conversation window of ${buddy.displayName}`);
    }
    const four = await settledPss(browser.pid);
    return { one, four, processes: treeMemory(browser.pid).parts.length };
  } finally {
    await browser.quit();
  }
}

const scene = await startScene({ buddies: 3 });
const site = await serveDist(dist, {
  "/__bench/seed": (url) =>
    `<!doctype html><script>localStorage.setItem("im_token", ${JSON.stringify(url.searchParams.get("token"))}); location.replace("/");</script>`,
});
const olvaRuns = [];
const chromiumRuns = [];
try {
  for (let i = 0; i < runs; i++) {
    olvaRuns.push(await olvaRun(scene));
    chromiumRuns.push(await chromiumRun(scene, site));
  }
} finally {
  await site.close();
  await scene.server.stop();
}
const med = (list, key) => median(list.map((r) => r[key]));
const o = { one: med(olvaRuns, "one"), four: med(olvaRuns, "four") };
const c = { one: med(chromiumRuns, "one"), four: med(chromiumRuns, "four") };
const extra = (x) => (x.four - x.one) / 3;
const list = (rs, key) => rs.map((r) => r[key].toFixed(0)).join(", ");
reportFigures(`Memory: settled PSS of the whole process tree (${runs} runs, medians)`, [
  { name: "signed in, main window alone", value: o.one, unit: "MiB", base: { name: "Chromium 1 window", value: c.one }, maxRatio: 0.65 },
  { name: "main window + 3 conversation windows", value: o.four, unit: "MiB", base: { name: "Chromium 4 windows", value: c.four }, maxRatio: 0.85 },
  { name: "each extra window", value: extra(o), unit: "MiB", base: { name: "Chromium", value: extra(c) }, maxValue: 20 },
], [
  `runs (MiB): olva 1 window ${list(olvaRuns, "one")}; 4 windows ${list(olvaRuns, "four")}; ` +
    `Chromium 1 window ${list(chromiumRuns, "one")}; 4 windows ${list(chromiumRuns, "four")}`,
  `processes in the tree with 4 windows: olva ${olvaRuns.at(-1).processes}, Chromium ${chromiumRuns.at(-1).processes}`,
]);
