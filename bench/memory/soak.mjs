// A day's use, compressed: a conversation window stays open while a buddy writes at a steady rate
// for several minutes. The private memory of the program's process tree is sampled as the messages
// arrive (PSS would move with whatever else runs on the machine). Garbage collection makes the samples
// saw-toothed, and what stays is their low points: after a warm-up, the samples are taken in runs of
// `RUN` and the slope of a least-squares line through the lowest of each run, against the number of
// messages received, is the growth per 1,000 messages.
//   node bench/memory/soak.mjs <olva-automation> [seconds] [messages a second]
import { launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { openConversation, programPid, settle, signIn } from "../lib/olva.mjs";
import { privateKiB, treeMemory } from "../lib/pss.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";

const [olva, secondsArg, rateArg] = process.argv.slice(2);
const seconds = Number(secondsArg ?? 240);
const rate = Number(rateArg ?? 15);
const count = Math.round(seconds * rate);
const WARM_UP = Math.min(1000, Math.round(count / 4)); // messages before the line starts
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

const scene = await startScene({ buddies: 1 });
const { server, me, buddies: [bob] } = scene;
const app = await launchApp({ binary: olva, profile: makeProfile("bench-soak") });
const samples = []; // [messages received, MiB, { comm: MiB }]
try {
  await signIn(app, me);
  await openConversation(app, bob);
  await settle(3000);
  const pid = programPid(app);
  const started = Date.now();
  for (let seq = 0; seq < count; seq++) {
    const due = started + (seq * 1000) / rate;
    if (due > Date.now()) await settle(due - Date.now());
    await server.call("POST", "/messages", { toUserId: me.userId, body: `soak-${seq} from Bob`, attachments: [] }, bob.token);
    if ((seq + 1) % SAMPLE_EVERY === 0) {
      const now = treeMemory(pid, privateKiB);
      samples.push([seq + 1, now.mib, Object.fromEntries(now.parts.map((p) => [`${p.comm}:${p.pid}`, p.mib]))]);
    }
  }
  const behindMs = Date.now() - started - seconds * 1000;
  await settle(2000);
  const shown = await shows(app.driver, `soak-${count - 1} from Bob`);
  const after = samples.filter(([n]) => n > WARM_UP);
  const perThousand = slope(lows(after.map(([n, mib]) => [n, mib]))) * 1000;
  const byProcess = Object.keys(after[0][2]).map((key) => `${key.split(":")[0]} ${(slope(lows(after.map(([n, , parts]) => [n, parts[key] ?? 0]))) * 1000).toFixed(2)}`);
  const [first, last] = [samples[0], samples.at(-1)];
  reportFigures(`Soak: a conversation window open while a buddy writes ${rate} messages a second for ${seconds} s (${count} messages)`, [
    { name: `memory growth per 1,000 messages after the first ${WARM_UP} (private memory of the process tree)`, value: perThousand, unit: "MiB", maxValue: 0.5 },
    { name: "private memory at the end", value: last[1], unit: "MiB" },
  ], [
    `private ${first[1].toFixed(0)} MiB after ${first[0]} messages → ${last[1].toFixed(0)} MiB after ${last[0]}; per 1,000 by process: ${byProcess.join(", ")}`,
    `the last message shown in the conversation: ${shown ? "yes" : "no"}; posting finished ${Math.max(0, behindMs).toFixed(0)} ms behind its schedule`,
  ]);
  if (!shown) process.exitCode = 1;
} finally {
  await app.quit();
  await server.stop();
}
