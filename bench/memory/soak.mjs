// A day's use, compressed: a conversation window stays open while a buddy writes at a steady rate
// for several minutes. The anonymous memory of the program's process tree (what its processes
// allocated) is sampled as the messages arrive: PSS and private memory move with whatever else runs
// on the machine, since a library's pages count as private only while no other process maps them.
// While messages arrive the samples mix memory kept with garbage the engine has not yet collected or
// given back, and how much of that is pending moves with the machine's load. So each run pauses
// twice with nothing arriving, after a warm-up and after the last message, and takes the lowest
// sample of each pause: the growth between those two low points, per 1,000 messages received in
// between, is what the program keeps. Beside it, the slope while messages arrive: a least-squares
// line through the lowest sample of each run of `RUN` samples. Each run is a fresh program with a
// buddy of its own, and states the load it ran under.
//   node bench/memory/soak.mjs <olva-automation> [runs] [seconds] [messages a second]
import { launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { loadText, watchLoad } from "../lib/load.mjs";
import { openConversation, programPid, settle, signIn } from "../lib/olva.mjs";
import { anonymousKiB, mappingKiB, treeMemory } from "../lib/pss.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg, secondsArg, rateArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const seconds = Number(secondsArg ?? 240);
const rate = Number(rateArg ?? 15);
const count = Math.round(seconds * rate);
const WARM_UP = Math.min(1000, Math.round(count / 4)); // messages before the first pause
const IDLE_MS = Number(process.env.OLVA_BENCH_IDLE_MS ?? 60000); // each pause
const IDLE_SAMPLE_MS = 2000;
const SAMPLE_EVERY = 25; // messages
const RUN = 10; // samples

/** The lowest point of each run of `RUN` points (by y), in order. */
const lows = (points) =>
  Array.from({ length: Math.floor(points.length / RUN) }, (_, i) => points.slice(i * RUN, (i + 1) * RUN).reduce((a, b) => (b[1] < a[1] ? b : a)));

/** Slope of the least-squares line through points [x, y]. */
function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  return sxy / sxx;
}

/** Whether the open conversation shows the message with this text. */
const shows = (driver, text) => driver.executeScript((t) => document.body.innerText.includes(t), text);

/** { mib, parts: { "comm:pid": MiB } } of the tree now. */
function sample(pid) {
  const now = treeMemory(pid, anonymousKiB);
  return { mib: now.mib, parts: Object.fromEntries(now.parts.map((p) => [`${p.comm}:${p.pid}`, p.mib])) };
}

/** The lowest tree sample over a pause of `IDLE_MS` with nothing arriving, and the web process's mappings then. */
async function idleLow(pid) {
  let low = null;
  for (const until = Date.now() + IDLE_MS; Date.now() < until; ) {
    await settle(IDLE_SAMPLE_MS);
    const now = sample(pid);
    if (!low || now.mib < low.mib) low = now;
  }
  const web = Object.keys(low.parts).find((key) => key.startsWith("WebKitWebProces"));
  return { ...low, webMappings: web ? mappingKiB(Number(web.split(":")[1])) : {} };
}

async function once({ server, me }, buddy) {
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-soak") });
  const load = watchLoad();
  try {
    await signIn(app, me);
    await openConversation(app, buddy);
    await settle(3000);
    const pid = programPid(app);
    const arriving = []; // [messages received, MiB, { comm:pid: MiB }]
    let behindMs = 0;
    const post = async (from, to) => {
      const started = Date.now();
      for (let seq = from; seq < to; seq++) {
        const due = started + ((seq - from) * 1000) / rate;
        if (due > Date.now()) await settle(due - Date.now());
        await server.call("POST", "/messages", { toUserId: me.userId, body: `soak-${seq} from ${buddy.displayName}`, attachments: [] }, buddy.token);
        if ((seq + 1) % SAMPLE_EVERY === 0 && seq >= WARM_UP) {
          const now = sample(pid);
          arriving.push([seq + 1, now.mib, now.parts]);
        }
      }
      behindMs += Math.max(0, Date.now() - started - ((to - from) * 1000) / rate);
    };
    await post(0, WARM_UP);
    const pauseStart = await idleLow(pid);
    await post(WARM_UP, count);
    const pauseEnd = await idleLow(pid);
    const shown = await shows(app.driver, `soak-${count - 1} from ${buddy.displayName}`);
    const perThousand = (a, b) => ((b - a) * 1000) / (count - WARM_UP);
    const kept = perThousand(pauseStart.mib, pauseEnd.mib);
    const grows = slope(lows(arriving.map(([n, mib]) => [n, mib]))) * 1000;
    const byProcess = Object.keys(pauseEnd.parts).map((key) => `${key.split(":")[0]} ${perThousand(pauseStart.parts[key] ?? 0, pauseEnd.parts[key]).toFixed(2)}`);
    const byMapping = Object.keys(pauseEnd.webMappings).map((kind) => `${kind} ${perThousand((pauseStart.webMappings[kind] ?? 0) / 1024, pauseEnd.webMappings[kind] / 1024).toFixed(2)}`);
    return { kept, grows, start: pauseStart.mib, end: pauseEnd.mib, byProcess, byMapping, shown, behindMs, load: load.stop() };
  } finally {
    load.stop();
    await app.quit();
  }
}

const scene = await startScene({ buddies: runs });
const results = [];
try {
  for (const buddy of scene.buddies) results.push(await once(scene, buddy));
} finally {
  await scene.server.stop();
}
const idle = `${IDLE_MS / 1000} s idle`;
reportFigures(`Soak: a conversation window open while a buddy writes ${rate} messages a second for ${seconds} s (${count} messages, ${runs} runs)`, [
  { name: `memory kept per 1,000 messages: anonymous memory of the process tree at its lowest in ${idle} after ${count} messages, less that after the first ${WARM_UP}`, value: median(results.map((r) => r.kept)), unit: "MiB", maxValue: 0.5 },
  { name: "memory growth per 1,000 messages while they arrive (the low points between collections)", value: median(results.map((r) => r.grows)), unit: "MiB" },
  { name: `anonymous memory of the process tree at its lowest in ${idle} after the last message`, value: median(results.map((r) => r.end)), unit: "MiB" },
], results.map((r, i) =>
  `run ${i + 1}, ${loadText(r.load)}: kept ${r.kept.toFixed(2)} MiB per 1,000, while arriving ${r.grows.toFixed(2)}; ` +
  `${r.start.toFixed(0)} → ${r.end.toFixed(0)} MiB; kept by process: ${r.byProcess.join(", ")}; in the web process by mapping: ${r.byMapping.join(", ")}; ` +
  `last message shown: ${r.shown ? "yes" : "no"}; posting ${r.behindMs.toFixed(0)} ms behind its schedule`));
if (!results.every((r) => r.shown)) process.exitCode = 1;
