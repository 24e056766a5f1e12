// The program under faults: its web process killed, the program killed while it writes, and the
// server going away during a conversation. Nothing stored is lost and every message arrives once.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { makeProfile, switchToLabel } from "../lib/app.mjs";
import { conversationText, eventually, occurrences, openConversation, sendMessage, within } from "../lib/chat-ui.mjs";
import { filesUnder, launchAttachable, shootAttached, storedHistory } from "../lib/faults.mjs";
import { SCENARIO_TIMEOUT_MS, buddyRow, byPlaceholder, byTitle, find, focusLabel, signIn } from "../lib/main-ui.mjs";
import { startServer } from "../lib/server.mjs";

// How often the program is killed during writes; scripts/reliability.sh raises it.
const KILL_ROUNDS = Number(process.env.OLVA_KILL_ROUNDS ?? 10);
const HISTORY_WRITE_DELAY_MS = 250;
const HISTORY_DAY_LIMIT = 250; // a day file keeps its newest 250 entries
const SETTINGS_WRITE_DELAY_MS = 350;
// A received message is written with the next settings save, which follows the last by a second at most.
const RECEIVED_SETTINGS_WRITE_DELAY_MS = 1000;
const CACHED_PER_BUDDY_LIMIT = 250; // a buddy's cached list keeps its newest 250
// Room for the page's file calls on a loaded machine. A write that waits for a burst to end shows
// up as seconds of missing messages, well beyond this.
const SLACK_MS = 1000;

const storedToken = (driver) => driver.executeScript("return localStorage.getItem('im_token')");

/** The main window is signed in once the buddy's row is listed. */
const signedIn = (driver, buddy, timeoutMs = 30000) => find(driver, buddyRow(buddy.displayName), timeoutMs);

const hellos = async (server, user) => (await server.frames(user.userId)).received.filter((f) => f.type === "HELLO").length;

const sendOverRest = (server, from, to, body) =>
  server.call("POST", "/messages", { toUserId: to.userId, body, attachments: [] }, from.token);

/**
 * Raises the buddy's conversation window, as a user would before typing, waits until its field may
 * be typed into (a covered window may learn of a new sign-in only once shown), and sends `body`.
 */
async function sendFromWindow(driver, buddy, body) {
  await focusLabel(driver, `chat-${buddy.userId}`);
  const field = await find(driver, By.xpath("//textarea[@placeholder='Type a message…']"));
  await driver.wait(until.elementIsEnabled(field), 10000, "the message field stays disabled");
  await sendMessage(driver, body);
}

/** Bodies of the pair's messages as the server keeps them, read by `reader`. */
async function serverHistory(server, reader, other) {
  const page = await server.call("GET", `/messages/history?buddyId=${other.userId}&limit=1000`, undefined, reader.token);
  return page.messages.map((m) => m.body);
}

/** Waits until the conversation window shows each body, then checks it shows each once. */
async function expectShownOnce(driver, buddy, bodies) {
  await switchToLabel(driver, `chat-${buddy.userId}`);
  const text = await eventually(async () => {
    const shown = await conversationText(driver);
    return bodies.every((b) => shown.includes(b)) && shown;
  }, `the conversation window to show ${bodies.join(", ")}`);
  for (const body of bodies) assert.equal(occurrences(text, body), 1, `${body} is shown once`);
}

/** Every file of the program's folder parses as JSON; returns their parsed contents by path. */
function readAllJson(appData) {
  const folder = path.join(appData, "OLVA");
  const parsed = {};
  for (const file of filesUnder(folder)) {
    const text = fs.readFileSync(path.join(folder, file), "utf8");
    try {
      parsed[file] = JSON.parse(text);
    } catch (e) {
      assert.fail(`${file} does not parse as JSON (${e.message}): ${JSON.stringify(text.slice(0, 200))}`);
    }
  }
  return parsed;
}

/** Waits until the owner's history file holds each body, then checks it holds each once. */
async function expectStoredOnce(appData, owner, buddy, bodies) {
  const stored = await eventually(() => {
    const found = storedHistory(appData, owner.userId, buddy.userId).map((e) => e.body);
    return bodies.every((body) => found.includes(body)) && found;
  }, `the history file to hold ${bodies.join(", ")}`);
  for (const body of bodies) assert.equal(stored.filter((b) => b === body).length, 1, `${body} is stored once`);
}

describe("reliability", () => {
  let server;
  let ada;
  let bo;
  before(async () => {
    server = await startServer();
    ada = await server.account("Ada");
    bo = await server.account("Bo");
    await server.befriend(ada, bo);
  });
  after(async () => server?.stop());

  it("brings every window back after the web process is killed, still signed in, losing nothing", { timeout: SCENARIO_TIMEOUT_MS }, async () => {
    const app = await launchAttachable();
    try {
      let driver = app.driver;
      await signIn(driver, ada);
      await signedIn(driver, bo);
      await openConversation(app, bo);
      const before = [`crash-in-${Date.now()}`, `crash-out-${Date.now()}`];
      await sendOverRest(server, bo, ada, before[0]);
      await sendFromWindow(driver, bo, before[1]);
      await expectShownOnce(driver, bo, before);
      // Both are on disk before the crash: what a crash may take is only what was not yet written.
      await expectStoredOnce(app.profile.appData, ada, bo, before);
      await switchToLabel(driver, "main");
      const token = await storedToken(driver);
      const hellosBefore = await hellos(server, ada);

      const killed = app.webProcesses();
      assert.ok(killed.length > 0, "the program runs a web process");
      for (const p of killed) process.kill(p.pid, "SIGKILL");
      // Sent while no page runs: the reloaded windows find it in the server's history.
      const duringCrash = `crash-while-down-${Date.now()}`;
      await sendOverRest(server, bo, ada, duringCrash);
      // WebKit ends the WebDriver session with the page; the program goes on, and a new session sees it.
      await eventually(async () => (await hellos(server, ada)) > hellosBefore, "the main window's socket to greet the server again");
      driver = await app.attach();

      // The main window's page came back signed in with the same token.
      await switchToLabel(driver, "main", 30000);
      await signedIn(driver, bo);
      assert.equal(await storedToken(driver), token);
      await shootAttached(driver, "main", "reliability-crash-main-signed-in");

      // The conversation window's page came back too and shows the conversation again.
      await expectShownOnce(driver, bo, [...before, duringCrash]);
      await shootAttached(driver, `chat-${bo.userId}`, "reliability-crash-conversation-reloaded");

      const afterCrash = [`crash-in-after-${Date.now()}`, `crash-out-after-${Date.now()}`];
      await sendOverRest(server, bo, ada, afterCrash[0]);
      await sendFromWindow(driver, bo, afterCrash[1]);
      await expectShownOnce(driver, bo, [...before, duringCrash, ...afterCrash]);
      // A row is shown while its send still waits for the server: the copy there is waited for.
      const atBo = await eventually(async () => {
        const bodies = await serverHistory(server, bo, ada);
        return bodies.includes(afterCrash[1]) && bodies;
      }, "the message sent after the crash at the server");
      for (const body of [before[1], afterCrash[1]]) assert.equal(atBo.filter((b) => b === body).length, 1, body);
      await expectStoredOnce(app.profile.appData, ada, bo, [...before, duringCrash, ...afterCrash]);
      readAllJson(app.profile.appData);
    } finally {
      await app.quit();
    }
  });
  it("reconnects after a cut shorter than the failure window, keeps a frozen connection, signs in again after a longer outage, and delivers every message once", { timeout: SCENARIO_TIMEOUT_MS }, async () => {
    const app = await launchAttachable();
    try {
      const { driver } = app;
      await signIn(driver, ada);
      await signedIn(driver, bo);
      await openConversation(app, bo);
      const stamp = Date.now();
      const fromBo = [];
      const fromAda = [];
      // One message each way; `meanwhile` runs once both are on their way.
      const exchange = async (phase, meanwhile = async () => {}) => {
        fromBo.push(`${phase}-in-${stamp}`);
        fromAda.push(`${phase}-out-${stamp}`);
        const posted = sendOverRest(server, bo, ada, fromBo.at(-1));
        await sendFromWindow(driver, bo, fromAda.at(-1));
        await meanwhile();
        await posted;
        await expectShownOnce(driver, bo, [fromBo.at(-1), fromAda.at(-1)]);
      };
      await exchange("before");
      await switchToLabel(driver, "main");
      const token = await storedToken(driver);

      // The server dies without a close frame and is back before the client's third attempt.
      const cutAt = Date.now();
      await server.signal("SIGKILL");
      await server.restart();
      const outageMs = Date.now() - cutAt;
      assert.ok(outageMs < 1500, `the restart took ${outageMs} ms, longer than the client's failure window`);
      await eventually(async () => (await hellos(server, ada)) > 0, "the socket to reconnect after the cut");
      await signedIn(driver, bo);
      assert.equal(await storedToken(driver), token, "still signed in after a short cut");
      await exchange("cut");

      // Frozen: the connection stays up without an answer, and what both sides sent meanwhile
      // arrives once the server runs again, still in the same session.
      const hellosBeforeFreeze = await hellos(server, ada);
      await server.signal("SIGSTOP");
      await exchange("frozen", async () => {
        await new Promise((r) => setTimeout(r, 2000));
        await server.signal("SIGCONT");
      });
      assert.equal(await hellos(server, ada), hellosBeforeFreeze, "the frozen connection was kept, not replaced");
      await switchToLabel(driver, "main");
      assert.equal(await storedToken(driver), token, "still signed in after the freeze");

      // Down longer than the window: five counted failures end the session, and the sign-in screen shows.
      await server.signal("SIGTERM");
      await switchToLabel(driver, "main");
      await find(driver, byPlaceholder("Password"), 20000);
      assert.equal(await storedToken(driver), null, "the session token is cleared");
      await shootAttached(driver, "main", "reliability-outage-sign-in");
      await server.restart();
      await signIn(driver, ada);
      await signedIn(driver, bo);
      await eventually(async () => (await hellos(server, ada)) > 0, "the socket after signing in again");
      await shootAttached(driver, "main", "reliability-outage-signed-in-again");
      await exchange("outage");

      // Each side's messages are in the other's history exactly once.
      await expectShownOnce(driver, bo, [...fromBo, ...fromAda]);
      const atBo = await serverHistory(server, bo, ada);
      for (const body of [...fromAda, ...fromBo]) assert.equal(atBo.filter((b) => b === body).length, 1, `${body} in the server's history once`);
      await expectStoredOnce(app.profile.appData, ada, bo, [...fromBo, ...fromAda]);
      readAllJson(app.profile.appData);
    } finally {
      await app.quit();
    }
  });

  it(`keeps every file whole and nothing older than the write delay missing through ${KILL_ROUNDS} kills during writes`, { timeout: SCENARIO_TIMEOUT_MS + KILL_ROUNDS * 30000 }, async () => {
    const profile = makeProfile("kills");
    const appData = profile.appData;
    const sent = []; // {body, at}: when the server had taken and delivered the message, this round
    const mustBeStored = []; // bodies that earlier kills came too late to take
    const mustBeCached = [];
    let settledNowPlaying = -1; // index into nowPlaying
    let sequence = 0;
    let received = 0; // delivered to the program
    const nowPlaying = []; // {value, at}: when the change was committed in the window
    let kills = 0;
    for (let round = 0; round < KILL_ROUNDS; round++) {
      const hellosBefore = await hellos(server, ada);
      const app = await launchAttachable({ profile });
      const { driver } = app;
      if (round === 0) await signIn(driver, ada);
      await signedIn(driver, bo);
      await eventually(async () => (await hellos(server, ada)) > hellosBefore, "the main window's socket");

      // A burst of received messages and of settings changes, and the kill at a random moment in it.
      const burstAt = Date.now();
      const firstChange = nowPlaying.length; // this round's settings changes start here
      let bursting = true;
      const messages = (async () => {
        for (let i = 0; bursting; i++) {
          const body = `kill-${round}-${i}`;
          await sendOverRest(server, bo, ada, body);
          sent.push({ body, at: Date.now(), n: sequence++ });
          await new Promise((r) => setTimeout(r, 20 + Math.random() * 60));
        }
      })();
      const settings = (async () => {
        for (let i = 0; bursting; i++) {
          const value = `np-${round}-${i}`;
          await driver.findElement(byTitle("Click to edit now playing")).click();
          const field = await driver.findElement(byPlaceholder("Set now playing…"));
          await field.sendKeys(value); // the field opens with its text selected
          await field.sendKeys(Key.ENTER);
          nowPlaying.push({ value, at: Date.now() });
        }
      })().catch(() => {}); // the kill ends the window mid-step
      await new Promise((r) => setTimeout(r, 500 + Math.random() * 3500));
      const killedAt = Date.now();
      bursting = false;
      await app.kill();
      kills++;
      console.log(`[reliability] round ${round}: killed ${killedAt - burstAt} ms into the burst`);
      await within(10000, messages, "the burst of messages to end after the kill");
      // A command of the killed session may never be answered; whatever it did is judged below.
      await Promise.race([settings, new Promise((r) => setTimeout(r, 5000))]);

      // What was delivered long enough before this kill must be on disk now, and stay there in later rounds.
      const files = readAllJson(appData);
      const delivered = new Set(
        (await server.frames(ada.userId)).sent.filter((f) => f.type === "MSG_RECV").map((f) => f.data.body),
      );
      const due = (delay) => (e) => e.at < killedAt - delay - SLACK_MS;
      for (const m of sent.splice(0).filter((m) => delivered.has(m.body))) {
        received++;
        if (due(HISTORY_WRITE_DELAY_MS)(m)) mustBeStored.push(m);
        if (due(RECEIVED_SETTINGS_WRITE_DELAY_MS)(m)) mustBeCached.push(m);
      }
      const history = storedHistory(appData, ada.userId, bo.userId);
      const stored = new Set(history.map((e) => e.body));
      // A full day file has let its oldest entries go; nothing after its first one may be missing.
      const firstKept = history.length >= HISTORY_DAY_LIMIT ? mustBeStored.find((m) => stored.has(m.body))?.n ?? Infinity : -1;
      const missing = mustBeStored.filter((m) => m.n > firstKept && !stored.has(m.body)).map((m) => m.body);
      assert.deepEqual(missing, [], `round ${round}: messages older than the history write delay missing`);

      const profileSettings = files["settings.json"]?.profile ?? {};
      const cachedList = profileSettings.cachedMessages?.[String(bo.userId)] ?? [];
      const cached = new Set(cachedList.map((m) => m.body));
      // A full list has let its oldest entries go; nothing after its first one may be missing.
      const firstCached = cachedList.length >= CACHED_PER_BUDDY_LIMIT ? mustBeCached.find((m) => cached.has(m.body))?.n ?? Infinity : -1;
      const uncached = mustBeCached.filter((m) => m.n > firstCached && !cached.has(m.body)).map((m) => m.body);
      assert.deepEqual(uncached, [], `round ${round}: received messages missing from the settings file`);

      // The now-playing text is the last one that some kill came too late to take, or a later one.
      // Only this round's changes are judged by this kill: an earlier kill may have taken its last ones.
      const settledNow = nowPlaying.slice(firstChange).findLastIndex(due(SETTINGS_WRITE_DELAY_MS));
      if (settledNow >= 0) settledNowPlaying = firstChange + settledNow;
      if (settledNowPlaying >= 0) {
        const allowed = nowPlaying.slice(settledNowPlaying).map((n) => n.value);
        assert.ok(allowed.includes(profileSettings.nowPlayingText), `round ${round}: now playing is ${profileSettings.nowPlayingText}, expected one of ${allowed}`);
      }
    }
    console.log(`[reliability] kills survived: ${kills}; messages received: ${received}, of them due on disk at their kill: ${mustBeStored.length}; settings changes: ${nowPlaying.length}; lost: 0`);
  });
});
