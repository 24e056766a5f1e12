// Message path: messages from a second account through olva-server into the open conversation
// window. For each: the moment the server sends it (stamped by a second socket connection of the
// recipient) until the frame holding its line has been painted (recorded in the window's page).
// Then: every message shown exactly once, stored once, and how often the day file was written.
// Two cases: a conversation opened empty, and one that already shows a long conversation (`PREFILL`
// earlier lines, received before the measured ones).
//   node --experimental-websocket bench/message/message-path.mjs <olva-automation> [runs] [messages]
import fs from "node:fs";
import path from "node:path";
import { launchApp, makeProfile } from "../../e2e/lib/app.mjs";
import { openConversation, settle, signIn } from "../lib/olva.mjs";
import { observeFrames } from "../lib/observer.mjs";
import { reportFigures } from "../lib/report.mjs";
import { startScene } from "../lib/scene.mjs";
import { median, percentile } from "../lib/stats.mjs";

const [olva, runsArg, countArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const count = Number(countArg ?? 1000);
const GAP_MS = Number(process.env.OLVA_BENCH_MESSAGE_GAP_MS ?? 50); // one message every 50 ms
const WRITE_DELAY_MS = 250;
const PREFILL = 1000;
const tagOf = (run, seq) => `bench-${run}-${seq}#`;

// Runs in the conversation window: records, for every new line carrying a tag, the moment after the
// frame that first holds it has been painted (a task queued from the next animation frame). Only the
// nodes each change adds are read, so the recording costs the same at the thousandth line as at the first.
function installRecorder() {
  window.__benchPainted = {};
  const list = document.querySelector("[data-testid=chat-message-list]");
  const seen = new Set();
  const tagged = /bench-\d+-(\d+)#/g;
  new MutationObserver((records) => {
    const fresh = [];
    const look = (text) => {
      for (const match of (text ?? "").matchAll(tagged)) {
        if (seen.has(match[1])) continue;
        seen.add(match[1]);
        fresh.push(match[1]);
      }
    };
    for (const record of records) {
      if (record.type === "characterData") look(record.target.data);
      for (const node of record.addedNodes) look(node.textContent);
    }
    if (fresh.length === 0) return;
    requestAnimationFrame(() =>
      setTimeout(() => {
        const at = performance.timeOrigin + performance.now();
        for (const seq of fresh) window.__benchPainted[seq] = at;
      }, 0),
    );
  }).observe(list, { childList: true, subtree: true, characterData: true });
}

/**
 * Scrolls the list up to its top as a user would, again and again while that draws earlier lines (the
 * list draws only its newest lines at first); then calls `done`.
 */
function scrollToTop(done) {
  const list = document.querySelector("[data-testid=chat-message-list]");
  const rows = () => list.querySelectorAll("[data-testid=chat-message]").length;
  let last = -1;
  let unchanged = 0;
  const step = () => {
    const now = rows();
    unchanged = now === last ? unchanged + 1 : 0;
    last = now;
    if (unchanged === 3) return done(now);
    list.scrollTop = 0;
    setTimeout(step, 100);
  };
  list.scrollTop = list.scrollHeight;
  setTimeout(step, 100);
}

/** How often each tag of the run shows in the list, as { seq: count }. */
function shownCounts(run) {
  const counts = {};
  const list = document.querySelector("[data-testid=chat-message-list]");
  for (const match of list.textContent.matchAll(new RegExp(`bench-${run}-(\\d+)#`, "g"))) counts[match[1]] = (counts[match[1]] ?? 0) + 1;
  return counts;
}

function dayKey(ms) {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** Whether the conversation window shows `text`. */
const showsText = (text) => document.querySelector("[data-testid=chat-message-list]").textContent.includes(text);

/** Fills the open conversation with `n` earlier lines from the buddy, waiting until the last shows. */
async function prefill(app, server, me, bob, run, n) {
  for (let seq = 0; seq < n; seq++) {
    await server.call("POST", "/messages", { toUserId: me.userId, body: `earlier-${run}-${seq}@ from Bob`, attachments: [] }, bob.token);
  }
  const last = `earlier-${run}-${n - 1}@`;
  const deadline = Date.now() + 120000;
  while (!(await app.driver.executeScript(showsText, last))) {
    if (Date.now() > deadline) throw new Error(`the conversation never showed ${last}`);
    await settle(250);
  }
  await settle(2000); // its writes land, so the measured burst starts from a quiet window
}

async function once(run, { server, me }, bob, earlier) {
  const profile = makeProfile("bench-msg");
  const app = await launchApp({ binary: olva, profile });
  const sentAt = new Map();
  const observer = await observeFrames(server.base, me.token, (frame, at) => {
    const match = frame.type === "MSG_RECV" && /bench-\d+-(\d+)#/.exec(frame.data?.body ?? "");
    if (match) sentAt.set(match[1], at);
  });
  try {
    await signIn(app, me);
    await openConversation(app, bob);
    if (earlier > 0) await prefill(app, server, me, bob, run, earlier);
    await app.driver.executeScript(installRecorder);

    // The day file of today, and every moment it was replaced: the shell writes a temporary file and
    // renames it over the day file, so each write is one rename onto its name. The folder is made
    // first so that it can be watched from the first message on.
    const day = dayKey(Date.now());
    const folder = path.join(profile.appData, "OLVA", "history", `u_${me.userId}`, `b_${bob.userId}`);
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    const dayFile = path.join(folder, `${day}.json`);
    const writes = [];
    const watcher = fs.watch(folder, (event, name) => {
      if (event === "rename" && name === `${day}.json`) writes.push(Date.now());
    });

    const started = Date.now();
    for (let seq = 0; seq < count; seq++) {
      const due = started + seq * GAP_MS;
      if (due > Date.now()) await settle(due - Date.now());
      await server.call("POST", "/messages", { toUserId: me.userId, body: `${tagOf(run, seq)} hello from Bob`, attachments: [] }, bob.token);
    }
    const sendingMs = Date.now() - started;
    const painted = await waitForPainted(app.driver, count);
    await settle(2 * WRITE_DELAY_MS + 1500); // the last delayed writes land
    watcher.close();

    const latencies = [];
    // A line never painted counts as infinitely late, so that it cannot flatter the percentiles.
    for (const [seq, at] of sentAt) latencies.push(painted[seq] === undefined ? Infinity : painted[seq] - at);
    const rowsDrawn = await app.driver.executeAsyncScript(scrollToTop);
    const counts = await app.driver.executeScript(shownCounts, run);
    const times = Array.from({ length: count }, (_, seq) => counts[seq] ?? 0);
    const shownOnce = times.filter((n) => n === 1).length;
    // Not drawn is told apart from shown twice: the list draws earlier lines only as it is scrolled up.
    const notShown = times.filter((n) => n === 0).length;
    const stored = JSON.parse(fs.readFileSync(dayFile, "utf8"));
    const storedSeqs = stored.map((e) => /bench-\d+-(\d+)#/.exec(e.body)?.[1]).filter((s) => s !== undefined).map(Number);
    const serverIds = await serverHistoryIds(server, me, bob, run);
    const gaps = writes.slice(1).map((t, i) => t - writes[i]);
    return {
      latencies,
      shownOnce,
      notShown,
      rowsDrawn,
      sendingMs,
      // A day file keeps at most 250 entries: the newest 250 of the run, each once and in order.
      storedOk: storedSeqs.length === Math.min(count, 250) && storedSeqs.every((s, i) => s === count - storedSeqs.length + i),
      storedCount: storedSeqs.length,
      serverStored: serverIds.size,
      writes: writes.length,
      minWriteGap: gaps.length ? Math.min(...gaps) : NaN,
      // Writes per 250 ms over the span they cover. A single gap may come out shorter than the delay
      // when one write took longer than the next, so the rate, not the shortest gap, is the figure.
      writeRate: gaps.length ? (gaps.length * WRITE_DELAY_MS) / (writes.at(-1) - writes[0]) : writes.length,
    };
  } finally {
    observer.close();
    await app.quit();
  }
}

/** The ids of the run's messages that the server holds between the two, paged back from the newest. */
async function serverHistoryIds(server, me, buddy, run) {
  const ids = new Set();
  let before = "";
  for (;;) {
    const query = `buddyId=${buddy.userId}&limit=250${before ? `&before=${encodeURIComponent(before)}` : ""}`;
    const page = await server.call("GET", `/messages/history?${query}`, undefined, me.token);
    for (const m of page.messages) if (m.body?.startsWith(`bench-${run}-`)) ids.add(m.id);
    if (!page.hasMore || page.messages.length === 0) return ids;
    before = page.messages[0].id; // in ascending time order: the first is the oldest
  }
}

// The window may fall behind: wait while lines keep being painted, and give up once none has been
// for `stallMs`, so that a slow run is measured to its end rather than cut off.
async function waitForPainted(driver, n, stallMs = 15000) {
  let last = -1;
  let progressAt = Date.now();
  for (;;) {
    const painted = await driver.executeScript("return window.__benchPainted");
    const done = Object.keys(painted).length;
    if (done !== last) [last, progressAt] = [done, Date.now()];
    if (done >= n || Date.now() - progressAt > stallMs) return painted;
    await settle(250);
  }
}

function report(title, results) {
  const p99s = results.map((r) => percentile(r.latencies, 99));
  const max = Math.max(...results.map((r) => Math.max(...r.latencies)));
  const allShown = results.every((r) => r.shownOnce === count);
  const allStored = results.every((r) => r.storedOk && r.serverStored === count);
  reportFigures(title, [
    { name: "p50", value: median(results.map((r) => percentile(r.latencies, 50))), unit: "ms" },
    { name: "p99", value: median(p99s), unit: "ms", maxValue: 50 },
    { name: "p99 of the worst run", value: Math.max(...p99s), unit: "ms", maxValue: 50 },
    { name: "writes of the day file per 250 ms (the most in any run)", value: Math.max(...results.map((r) => r.writeRate)), unit: "", maxValue: 1 },
  ], [
    `all ${count} shown exactly once: ${allShown ? "yes" : `no (${results.map((r) => `${r.shownOnce} once, ${r.notShown} not, ${count - r.shownOnce - r.notShown} more than once, ${r.rowsDrawn} rows drawn`).join("; ")})`}`,
    `stored once: ${allStored ? "yes" : "no"} (server: ${results.map((r) => r.serverStored).join(", ")}; the day file, capped at 250: ${results.map((r) => `${r.storedCount}${r.storedOk ? "" : " wrong"}`).join(", ")})`,
    `day file writes per run: ${results.map((r) => r.writes).join(", ")}; shortest gap between two: ${results.map((r) => (Number.isFinite(r.minWriteGap) ? `${r.minWriteGap} ms` : "–")).join(", ")}`,
    `p99 per run (ms): ${p99s.map((p) => p.toFixed(0)).join(", ")}; slowest line ${max.toFixed(0)} ms; sending took ${results.map((r) => (r.sendingMs / 1000).toFixed(1)).join(", ")} s`,
  ]);
  return allShown && allStored;
}

// CASES="empty long" (the default) chooses the cases.
const cases = (process.env.CASES ?? "empty long").split(/\s+/);
// A buddy of its own for every run: the server keeps what each run sent, and a new profile's window
// would catch up on it.
const scene = await startScene({ buddies: runs * cases.length });
let ok = true;
try {
  let run = 0;
  for (const [name, earlier, title] of [
    ["empty", 0, "into an empty conversation"],
    ["long", PREFILL, `into a conversation already showing ${PREFILL} lines`],
  ]) {
    if (!cases.includes(name)) continue;
    const results = [];
    for (let i = 0; i < runs; i++, run++) results.push(await once(run, scene, scene.buddies[run], earlier));
    ok = report(`Message path ${title}: ${count} messages, one every ${GAP_MS} ms, server send → line painted (${runs} runs, medians)`, results) && ok;
  }
} finally {
  await scene.server.stop();
}
if (!ok) process.exitCode = 1;
