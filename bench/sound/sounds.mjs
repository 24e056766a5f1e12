// Sounds: a group of three where two members write four messages a second each, every one a sound
// in the user's open group window and a chime in the main window. Reports the web process's media
// threads (GStreamer's streaming threads, one set per pipeline) after the messages, and how long the
// group window's first sound took from the moment its message was sent.
//   node --experimental-websocket bench/sound/sounds.mjs <olva-automation> [runs] [messages]
import { launchApp, makeProfile, switchToLabel } from "../../e2e/lib/app.mjs";
import { groupRow, openGroup } from "../../e2e/lib/chat-ui.mjs";
import { countOf, descendants, mediaThreads } from "../../e2e/lib/processes.mjs";
import { startServer } from "../../e2e/lib/server.mjs";
import { programPid, settle, signIn } from "../lib/olva.mjs";
import { reportFigures } from "../lib/report.mjs";
import { median } from "../lib/stats.mjs";

const [olva, runsArg, countArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 3);
const count = Number(countArg ?? 1000);
const WRITE_EVERY_MS = 250;

// Runs in a window: the wall-clock moment each sound it plays begins, whichever way it plays them (a
// source starts on a context whose output runs; an element's play begins at its "playing" event).
function installSoundRecorder() {
  window.__benchSounds = [];
  const stamp = () => window.__benchSounds.push(performance.timeOrigin + performance.now());
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    if (this.context.state === "running") stamp();
    return start.apply(this, args);
  };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    this.addEventListener("playing", stamp, { once: true });
    return play.call(this);
  };
}

const webProcessOf = (app) => descendants(programPid(app)).find((p) => p.comm.startsWith("WebKitWebProces"))?.pid;

async function once(run, server, [ann, bob, cyd]) {
  const app = await launchApp({ binary: olva, profile: makeProfile("bench-sound") });
  const { driver } = app;
  const writers = [];
  let group = { sockets: [] };
  try {
    await signIn(app, ann);
    await server.greeted(ann);
    group = await server.startGroup(bob, [ann, cyd], [cyd]);
    const label = `group-${group.sessionId}`;
    await switchToLabel(driver, "main");
    await driver.wait(async () => (await driver.findElements({ xpath: groupRow("Bob", "Cyd") })).length > 0, 20000);
    await openGroup(app, label, "Bob", "Cyd");
    await driver.executeScript(installSoundRecorder);
    const web = webProcessOf(app);
    const before = countOf(mediaThreads(web));

    const firstSentAt = Date.now();
    group.sockets[0].send("GROUP_MSG_SEND", { sessionId: group.sessionId, body: `sound ${run} first` });
    let written = 1;
    let most = before;
    await new Promise((resolve) => {
      for (const socket of group.sockets) {
        writers.push(
          setInterval(() => {
            if (written >= count) return resolve();
            socket.send("GROUP_MSG_SEND", { sessionId: group.sessionId, body: `sound ${run} ${++written}` });
            most = Math.max(most, countOf(mediaThreads(web)));
          }, WRITE_EVERY_MS),
        );
      }
    });
    for (const writer of writers.splice(0)) clearInterval(writer);
    await settle(2000);
    const after = mediaThreads(web);
    const sounds = await driver.executeScript("return window.__benchSounds");
    const result = { before, after: countOf(after), most, firstMs: sounds.length ? sounds[0] - firstSentAt : Infinity, played: sounds.length };
    console.log(`  run ${run}: ${result.played} sounds started for ${count} messages; media threads ${before} before, at most ${most}, ${result.after} after ${JSON.stringify(after)}; first sound ${result.firstMs.toFixed(0)} ms after its message`);
    return result;
  } finally {
    for (const writer of writers) clearInterval(writer);
    for (const socket of group.sockets) socket.close();
    await app.quit();
  }
}

const server = await startServer();
const results = [];
try {
  const people = [await server.account("Ann"), await server.account("Bob"), await server.account("Cyd")];
  await server.befriend(people[1], people[0]);
  await server.befriend(people[1], people[2]);
  for (let run = 0; run < runs; run++) results.push(await once(run, server, people));
} finally {
  await server.stop();
}
reportFigures(`Sounds: ${count} group messages at 8 a second into an open group window (${runs} runs, medians)`, [
  { name: "media threads after the messages", value: median(results.map((r) => r.after)), unit: "", digits: 0 },
  { name: "media threads at most (the highest run)", value: Math.max(...results.map((r) => r.most)), unit: "", digits: 0 },
  { name: "first sound after its message", value: median(results.map((r) => r.firstMs)), unit: "ms" },
  { name: "sounds started", value: median(results.map((r) => r.played)), unit: "", digits: 0 },
]);
