// A burst of received messages: 1,000 frames waiting at once, as when a server delivers a backlog.
// The program (all its processes) is stopped while a buddy posts the messages and the server sends
// them, then continued; each frame counts as handled when the main window sends its MSG_ACK (recorded
// in the page). The conversation window stays closed, so every message also joins the cached list.
//   node bench/message/burst.mjs <olva-automation> [runs] [messages]
import { launchApp, makeProfile, switchToLabel } from "../../e2e/lib/app.mjs";
import { processTree } from "../../e2e/lib/processes.mjs";
import { programPid, settle, signIn } from "../lib/olva.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg, countArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const count = Number(countArg ?? 1000);
const POSTING = 8; // posts in flight at once
const tagOf = (run, seq) => `burst-${run}-${seq}#`;

// Runs in the main window: the wall-clock moment of each acknowledgement it sends, by message id.
function installAckRecorder() {
  window.__benchAcks = [];
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (typeof data === "string" && data.includes('"MSG_ACK"')) window.__benchAcks.push(performance.timeOrigin + performance.now());
    return send.call(this, data);
  };
}

async function sentCount(server, me, run) {
  const { sent } = await server.frames(me.userId);
  return sent.filter((f) => f.type === "MSG_RECV" && f.data.body?.startsWith(`burst-${run}-`)).length;
}

async function once(run, { server, me, buddies: [bob] }) {
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-burst") });
  const { driver } = app;
  try {
    await signIn(app, me);
    await switchToLabel(driver, "main");
    await settle(2000);
    await driver.executeScript(installAckRecorder);

    const tree = processTree(programPid(app)).map((p) => p.pid);
    const signal = (name) => tree.forEach((pid) => process.kill(pid, name));
    signal("SIGSTOP");
    let continuedAt;
    try {
      let next = 0;
      const poster = async () => {
        for (let seq; (seq = next++) < count; ) {
          await server.call("POST", "/messages", { toUserId: me.userId, body: `${tagOf(run, seq)} from Bob`, attachments: [] }, bob.token);
        }
      };
      await Promise.all(Array.from({ length: POSTING }, poster));
      while ((await sentCount(server, me, run)) < count) await settle(100);
    } finally {
      continuedAt = performance.timeOrigin + performance.now();
      signal("SIGCONT");
    }

    // Wait while acknowledgements keep coming; a stall of 20 s ends the run.
    let acks = [];
    let progressAt = Date.now();
    for (;;) {
      const now = await driver.executeScript("return window.__benchAcks");
      if (now.length !== acks.length) progressAt = Date.now();
      acks = now;
      if (acks.length >= count || Date.now() - progressAt > 20000) break;
      await settle(250);
    }
    const rate = (n, from, to) => (n * 1000) / (to - from);
    const result = {
      handled: acks.length,
      totalMs: acks.length ? acks.at(-1) - continuedAt : Infinity,
      rate: acks.length >= count ? rate(count, continuedAt, acks[count - 1]) : 0,
      first: acks.length >= 100 ? rate(100, continuedAt, acks[99]) : 0,
      last: acks.length >= count ? rate(100, acks[count - 101], acks[count - 1]) : 0,
    };
    const hundreds = Array.from({ length: Math.floor(acks.length / 100) }, (_, i) => rate(100, i ? acks[i * 100 - 1] : continuedAt, acks[i * 100 + 99]).toFixed(0));
    console.log(`  run ${run}: ${result.handled} handled in ${result.totalMs.toFixed(0)} ms, the first ${(acks[0] - continuedAt).toFixed(0)} ms after continuing; each hundred, a second: ${hundreds.join(" ")}`);
    return result;
  } finally {
    await app.quit();
  }
}

const scene = await startScene({ buddies: 1 });
const results = [];
try {
  for (let run = 0; run < runs; run++) results.push(await once(run, scene));
} finally {
  await scene.server.stop();
}
const slowest = (key) => Math.min(...results.map((r) => r[key]));
reportFigures(`Burst: ${count} received frames waiting at once, conversation window closed (${runs} runs, medians)`, [
  { name: "until all handled", value: median(results.map((r) => r.totalMs)), unit: "ms" },
  { name: "messages a second", value: median(results.map((r) => r.rate)), unit: "/s", minValue: 500 },
  { name: "first hundred, a second", value: median(results.map((r) => r.first)), unit: "/s" },
  { name: "last hundred, a second", value: median(results.map((r) => r.last)), unit: "/s" },
  { name: "last hundred ÷ first hundred (the lowest run)", value: Math.min(...results.map((r) => r.last / r.first)), unit: "", minValue: 1 },
], [
  `all ${count} handled in every run: ${results.every((r) => r.handled === count) ? "yes" : `no (${results.map((r) => r.handled).join(", ")})`}`,
  `per run: ${results.map((r) => `${r.totalMs.toFixed(0)} ms, ${r.first.toFixed(0)} → ${r.last.toFixed(0)}/s`).join("; ")}; slowest rate ${slowest("rate").toFixed(0)}/s`,
]);
if (results.some((r) => r.handled !== count)) process.exitCode = 1;
