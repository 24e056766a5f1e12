// A long buddy list under a storm of presence frames, as after a server restart: signed in with
// `BUDDIES` buddies (made by olva-server's test hook), 10,000 PRESENCE_UPDATE frames written within
// one second, then one message from a buddy. Figures: the click on "Sign in" until the whole buddy
// list has been painted; the last presence frame written until the main window has sent the message's
// MSG_ACK and painted its unread mark; and the growth of the program's memory (PSS of its process
// tree) from before the storm to its highest sample until then.
//   node bench/storm/presence-storm.mjs <olva-automation> [runs] [buddies]
import { launchApp, makeProfile, switchToLabel } from "../../e2e/lib/app.mjs";
import { programPid, settle, signIn } from "../lib/olva.mjs";
import { treeMemory } from "../lib/pss.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg, buddiesArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const buddyCount = Number(buddiesArg ?? 5000);
const FRAMES = 10000;
const POSTS = 10; // the storm is written in this many parts, spread evenly over one second
const STALL_MS = 60000;

// Runs in the main window before the sign-in is sent: the moment of the click, and the moment after
// the frame that first shows `rows` buddy rows (buttons) has been painted.
function installListRecorder(rows) {
  window.__benchList = {};
  const look = () => {
    if (document.querySelectorAll("button").length < rows) return requestAnimationFrame(look);
    setTimeout(() => (window.__benchList.paintedAt = performance.timeOrigin + performance.now()), 0);
  };
  requestAnimationFrame(look);
  const submit = document.querySelector("button[type=submit]");
  window.__benchList.clickedAt = performance.timeOrigin + performance.now();
  submit.click();
}

// Runs in the main window before the storm: when the first MSG_ACK is sent, and when a frame that
// adds an unread mark has been painted.
function installMessageRecorder(unreadTitle) {
  window.__benchMessage = {};
  const stamp = () => performance.timeOrigin + performance.now();
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (typeof data === "string" && data.includes('"MSG_ACK"')) window.__benchMessage.ackAt ??= stamp();
    return send.call(this, data);
  };
  const isMark = (node) => node.nodeType === 1 && (node.title === unreadTitle || node.querySelector?.(`[title="${unreadTitle}"]`));
  const observer = new MutationObserver((records) => {
    if (!records.some((record) => [...record.addedNodes].some(isMark))) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => (window.__benchMessage.unreadAt = stamp()), 0));
  });
  observer.observe(document.body, { childList: true, subtree: true });
}

/** How many buddy rows show each presence mark. */
function markCounts() {
  const counts = { online: 0, away: 0, offline: 0 };
  for (const button of document.querySelectorAll("button")) {
    const text = button.textContent ?? "";
    if (text.startsWith("🟢")) counts.online++;
    else if (text.startsWith("🟡")) counts.away++;
    else if (text.startsWith("\u26AA")) counts.offline++;
  }
  return counts;
}

/** Each buddy comes online, then goes away, and so on: `FRAMES` frames in all, buddy by buddy. */
function stormFrames(buddies) {
  const frames = [];
  const data = (userId, state) => ({ userId, state, note: state === "away" ? "Away" : "", nowPlaying: "", avatarVersion: 1, device: "desktop", transitionToOnline: state === "online" });
  for (let round = 0; frames.length < FRAMES; round++) {
    for (const buddy of buddies) {
      if (frames.length === FRAMES) break;
      frames.push({ type: "PRESENCE_UPDATE", data: data(buddy.userId, round % 2 === 0 ? "online" : "away") });
    }
  }
  return frames;
}

/** The recorder's value `window[name][key]` once it is set; null when it is not within `STALL_MS`. */
async function waitInPage(driver, name, key) {
  const deadline = Date.now() + STALL_MS;
  for (;;) {
    const value = await driver.executeScript(`return window.${name}?.${key} ?? null`);
    if (value !== null) return value;
    if (Date.now() > deadline) return null;
    await settle(50);
  }
}

async function once(run, { server, me, buddies }) {
  const [bob, ...made] = buddies;
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-storm") });
  const { driver } = app;
  try {
    await signIn(app, me, { submit: () => driver.executeScript(installListRecorder, buddies.length) });
    const paintedAt = await waitInPage(driver, "__benchList", "paintedAt");
    const clickedAt = await driver.executeScript("return window.__benchList.clickedAt");
    const signInMs = paintedAt === null ? Infinity : paintedAt - clickedAt;

    await switchToLabel(driver, "main");
    await settle(3000);
    await driver.executeScript(installMessageRecorder, "Unread message");
    const pid = programPid(app);
    const start = treeMemory(pid);
    const before = start.mib;
    let peak = before;
    let peakParts = start.parts;
    const sample = () => {
      const now = treeMemory(pid);
      if (now.mib > peak) [peak, peakParts] = [now.mib, now.parts];
    };
    const sampler = setInterval(sample, 250);

    const frames = stormFrames(made);
    const started = Date.now();
    for (let part = 0; part < POSTS; part++) {
      const due = started + (part * 1000) / POSTS;
      if (due > Date.now()) await settle(due - Date.now());
      const slice = frames.slice((part * frames.length) / POSTS, ((part + 1) * frames.length) / POSTS);
      await server.call("POST", "/__test/send-frames", { userId: me.userId, frames: slice });
    }
    const lastFrameAt = performance.timeOrigin + performance.now();
    const stormMs = Date.now() - started;
    const { msgId } = await server.call("POST", "/messages", { toUserId: me.userId, body: `storm ${run} from Bob`, attachments: [] }, bob.token);

    const ackAt = await waitInPage(driver, "__benchMessage", "ackAt");
    const unreadAt = await waitInPage(driver, "__benchMessage", "unreadAt");
    clearInterval(sampler);
    sample();
    // Which process grew, by its command name.
    const byProcess = peakParts.map((p) => `${p.comm} +${(p.mib - (start.parts.find((q) => q.pid === p.pid)?.mib ?? 0)).toFixed(0)}`);
    const acked = (await server.frames(me.userId)).received.some((f) => f.type === "MSG_ACK" && f.data.msgId === msgId);
    // Every buddy in the state of its last frame, once the list has caught up.
    const last = new Map(frames.map((f) => [f.data.userId, f.data.state]));
    const away = [...last.values()].filter((state) => state === "away").length;
    const shownAsSent = (c) => c.away === away && c.online === last.size - away;
    let counts = await driver.executeScript(markCounts);
    for (const until = Date.now() + 10000; !shownAsSent(counts) && Date.now() < until; ) {
      await settle(250);
      counts = await driver.executeScript(markCounts);
    }
    await server.call("POST", "/messages/mark-read", { buddyId: bob.userId }, me.token);
    const result = {
      signInMs,
      ackMs: ackAt === null ? Infinity : ackAt - lastFrameAt,
      unreadMs: unreadAt === null ? Infinity : unreadAt - lastFrameAt,
      growth: peak - before,
      acked,
      allApplied: shownAsSent(counts),
      stormMs,
    };
    console.log(
      `  run ${run}: list painted ${signInMs.toFixed(0)} ms after the click; storm written in ${stormMs} ms; ` +
        `ack ${result.ackMs.toFixed(0)} ms, unread mark ${result.unreadMs.toFixed(0)} ms after it; ` +
        `PSS ${before.toFixed(0)} → ${peak.toFixed(0)} MiB (${byProcess.join(", ")}); rows ${JSON.stringify(counts)}`,
    );
    return result;
  } finally {
    await app.quit();
  }
}

const scene = await startScene({ buddies: 1 });
const { buddies: made } = await scene.server.call("POST", "/__test/buddies", { userId: scene.me.userId, count: buddyCount - 1 });
scene.buddies.push(...made);
const results = [];
try {
  for (let run = 0; run < runs; run++) results.push(await once(run, scene));
} finally {
  await scene.server.stop();
}
const done = results.map((r) => Math.max(r.ackMs, r.unreadMs));
reportFigures(`Presence storm: ${buddyCount} buddies, ${FRAMES} presence frames within a second, then one message (${runs} runs, medians)`, [
  { name: "sign-in click → whole buddy list painted", value: median(results.map((r) => r.signInMs)), unit: "ms", maxValue: 2000 },
  { name: "last frame → MSG_ACK sent and unread mark painted", value: median(done), unit: "ms", maxValue: 3000 },
  { name: "the same, the slowest run", value: Math.max(...done), unit: "ms" },
  { name: "memory growth (PSS of the process tree, highest sample)", value: median(results.map((r) => r.growth)), unit: "MiB", maxValue: 100 },
], [
  `the server received each message's MSG_ACK: ${results.every((r) => r.acked) ? "yes" : "no"}; every buddy shown in the state of its last frame: ${results.every((r) => r.allApplied) ? "yes" : "no"}`,
  `per run: ${results.map((r) => `list ${r.signInMs.toFixed(0)} ms, ack ${r.ackMs.toFixed(0)} ms, mark ${r.unreadMs.toFixed(0)} ms, +${r.growth.toFixed(0)} MiB`).join("; ")}`,
]);
if (results.some((r) => !r.acked || !r.allApplied)) process.exitCode = 1;
