// The main window's panels with two real clients: a buddy request answered, live presence, invites,
// unread marks with their sound and history file, recent and active groups, every dialog, and Danish.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { after, before, describe, it } from "node:test";
import { glyphsNotInColourEmoji, inPage, launchApp, makeProfile, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import {
  appFolder,
  byPlaceholder,
  byText,
  byTitle,
  chooseStatus,
  click,
  eventually,
  find,
  gone,
  inDialog,
  pageText,
  readJson,
  readSettings,
  shoot,
  signIn,
  textIn,
  type,
  waitForRow,
  waitForSignedIn,
  SCENARIO_TIMEOUT_MS,
} from "../lib/main-ui.mjs";

// Runs in the page: records every sound started from now on, and whether its window's audio ran then.
function recordPlays() {
  window.__plays = [];
  const original = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function start(...args) {
    window.__plays.push({ outcome: this.context.state === "running" ? "playing" : this.context.state });
    return original.apply(this, args);
  };
}

// Runs in the page: the buttons (by tooltip) whose glyph draws the same as a code point no font has.
function buttonsDrawnAsBoxes(titles) {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 64;
  const context = canvas.getContext("2d");
  const draw = (text) => {
    context.clearRect(0, 0, 64, 64);
    context.font = "40px system-ui";
    context.fillText(text, 4, 48);
    return canvas.toDataURL();
  };
  const box = draw("\uE000");
  return titles.filter((title) => {
    const button = [...document.querySelectorAll("button")].find((b) => b.title.startsWith(title));
    return !button || draw(button.firstChild.textContent.trim()) === box;
  });
}

// Runs in the page: how the element that holds exactly `text` is laid out: its lines, and whether it
// fits its box.
function textLayout(text) {
  const element = [...document.querySelectorAll("div")].find((d) => d.textContent === text && d.children.length === 0);
  if (!element) return null;
  const range = document.createRange();
  range.selectNodeContents(element);
  return { lines: range.getClientRects().length, fits: element.scrollWidth <= element.clientWidth };
}

describe("main-window panels", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server;
  let ada, bob, cyd;
  let a, b; // the two running clients
  const adaProfile = makeProfile("ada");

  async function startClient(profile) {
    const app = await launchApp({ profile });
    await waitForLoad(app.driver);
    await find(app.driver, byPlaceholder("Email"));
    return app;
  }

  before(async () => {
    server = await startServer();
    [ada, bob, cyd] = [await server.account("Ada"), await server.account("Bob"), await server.account("Cyd")];
    a = await startClient(adaProfile);
    await shoot(a.driver, "panels-sign-in");
    await signIn(a.driver, ada);
    await waitForSignedIn(a.driver, "Ada");
    b = await startClient(makeProfile("bob"));
    await signIn(b.driver, bob);
    await waitForSignedIn(b.driver, "Bob");
  });
  after(async () => {
    await a?.quit();
    await b?.quit();
    await server?.stop();
  });

  it(
    "draws the glyph of every header button, the emoji ones in colour",
    async () => {
      const titles = ["Add buddy", "Invite a friend", "Start group chat", "Pending requests", "Logout", "Settings"];
      assert.deepEqual(await inPage(a.driver, buttonsDrawnAsBoxes, titles), { ok: true, value: [] });
      const emoji = ["Invite a friend", "Start group chat", "Pending requests"].map((title) => `button[title^='${title}'] > span:first-child`);
      assert.deepEqual(await inPage(a.driver, glyphsNotInColourEmoji, emoji.join(", ")), { ok: true, value: [] });
      await shoot(a.driver, "header-buttons");
    },
  );

  it("sends a request by IM ID that the other side sees with its badge and accepts", async () => {
    await click(a.driver, byTitle("Add buddy"));
    const spaced = `  ${bob.imId.split(" ").join("   ")} `;
    await type(a.driver, inDialog("Add buddy", "//input"), spaced);
    await shoot(a.driver, "dialog-add-buddy");
    await click(a.driver, inDialog("Add buddy", textIn("button", "Send request")));
    await gone(a.driver, inDialog("Add buddy"));
    await find(a.driver, byText("div", "Request sent"));
    assert.deepEqual(
      (await server.call("GET", "/buddies/pending", undefined, bob.token)).map((p) => [p.userId, p.requestDirection]),
      [[ada.userId, "incoming"]],
    );

    await find(b.driver, byTitle("Pending requests (1)", "button"));
    await find(b.driver, byTitle("Pending requests", "span"));
    assert.match(await pageText(b.driver), /Pending requests \(1\).*Ada.*Incoming request/);
    await shoot(b.driver, "pending-request");
    await click(b.driver, byTitle("Pending requests (1)", "button"));
    await shoot(b.driver, "dialog-pending");
    await click(b.driver, inDialog("Pending requests", textIn("button", "Accept")));
    // Accepting the last request keeps the dialog open, now empty.
    await find(b.driver, inDialog("Pending requests", textIn("div", "No pending requests.")));
    await click(b.driver, inDialog("Pending requests", textIn("button", "Close")));
    await gone(b.driver, byTitle("Pending requests (1)", "button"));
  });

  it("shows each buddy with a live presence dot on both sides", async () => {
    await waitForRow(a.driver, "Bob", { mark: "online", label: "Online" });
    await waitForRow(b.driver, "Ada", { mark: "online", label: "Online" });
    await shoot(a.driver, "buddy-list-presence");
  });

  it("carries the away message and the busy state to the buddy's row", async () => {
    await click(a.driver, byTitle("Settings", "button"));
    await type(a.driver, byPlaceholder("Set a custom away message..."), "Back at three");
    await shoot(a.driver, "dialog-settings");
    await click(a.driver, inDialog("Settings", textIn("button", "Done")));
    await gone(a.driver, inDialog("Settings"));
    await eventually(() => readSettings(adaProfile).presence?.awayMessage === "Back at three", {
      what: "the away message in settings.json",
    });

    await chooseStatus(a.driver, "Busy");
    await waitForRow(b.driver, "Ada", { mark: "busy", label: "Busy", subtitle: "Busy" });
    await chooseStatus(a.driver, "Away");
    await waitForRow(b.driver, "Ada", { mark: "away", label: "Away", note: "Back at three", subtitle: "Back at three" });
    await shoot(b.driver, "buddy-list-away");
    await chooseStatus(a.driver, "Online");
    await waitForRow(b.driver, "Ada", { mark: "online" });
  });

  // A paste into the buddy search field shows what the clipboard holds; the field is emptied again after.
  async function pasted(driver) {
    const search = await find(driver, byPlaceholder("Search buddies…"));
    await search.sendKeys(Key.chord(Key.CONTROL, "v"));
    const value = await search.getAttribute("value");
    await type(driver, byPlaceholder("Search buddies…"), "");
    return value;
  }

  // Presses "Generate new code" in the open invites dialog; the new invite as the server lists it.
  async function generateCode(driver) {
    const listed = async () => (await server.call("GET", "/invites", undefined, ada.token)).invites;
    const known = new Set((await listed()).map((i) => i.code));
    await click(driver, inDialog("Invite a friend", textIn("button", "Generate new code")));
    return eventually(async () => (await listed()).find((i) => !known.has(i.code)), { what: "the new invite at the server" });
  }

  it("creates an invite code that shows under the active ones, and copies it", async () => {
    const { driver } = a;
    await click(driver, byTitle("Invite a friend"));
    await find(driver, inDialog("Invite a friend", textIn("div", "No invites yet. Generate one to share.")));
    const invite = await generateCode(driver);
    await find(driver, inDialog("Invite a friend", textIn("*", invite.code)));
    const text = await driver.findElement(inDialog("Invite a friend")).getText();
    assert.match(text, new RegExp(`1 of 5 active.*ACTIVE\\s*${invite.code}\\s*Expires in 23 hours`, "is"));
    assert.doesNotMatch(text, /history/i);
    await shoot(driver, "dialog-invites");
    // On one line within the 280 px window, never broken inside the code.
    assert.deepEqual(await inPage(driver, textLayout, invite.code), { ok: true, value: { lines: 1, fits: true } });
    await click(driver, inDialog("Invite a friend", textIn("button", "Copy")));
    await find(driver, inDialog("Invite a friend", textIn("button", "Copied!")));
    await click(driver, inDialog("Invite a friend", "//button[@aria-label='Close']"));
    await gone(driver, inDialog("Invite a friend"));
    assert.equal(await pasted(driver), invite.code);
  });

  it("puts a newly generated code on the clipboard at once", async () => {
    const { driver } = a;
    await click(driver, byTitle("Invite a friend"));
    const invite = await generateCode(driver);
    await find(driver, inDialog("Invite a friend", textIn("*", invite.code)));
    await click(driver, inDialog("Invite a friend", "//button[@aria-label='Close']"));
    await gone(driver, inDialog("Invite a friend"));
    assert.equal(await pasted(driver), invite.code);
  });

  it("marks a received message unread, plays its sound and keeps it in the day's history file", async () => {
    assert.equal((await inPage(a.driver, recordPlays)).ok, true);
    const sent = await server.call("POST", "/messages", { toUserId: ada.userId, body: "Tea at five?", attachments: [] }, bob.token);
    await waitForRow(a.driver, "Bob", { unread: true });
    const plays = await eventually(async () => {
      const list = await a.driver.executeScript("return window.__plays");
      return list.some((p) => p.outcome !== "pending") && list;
    }, { what: "the message sound" });
    assert.deepEqual(plays, [{ outcome: "playing" }]);

    const folder = path.join(appFolder(adaProfile), "history", `u_${ada.userId}`, `b_${bob.userId}`);
    const day = await eventually(() => fs.existsSync(folder) && fs.readdirSync(folder).find((f) => /^\d{4}-\d\d-\d\d\.json$/.test(f)), {
      what: "a day file in the history folder",
    });
    const entries = await eventually(() => {
      const list = readJson(path.join(folder, day));
      return list.length > 0 && list;
    });
    assert.deepEqual(
      entries.map((e) => [e.id, e.dir, e.body]),
      [[sent.msgId, "in", "Tea at five?"]],
    );
    assert.deepEqual(readJson(path.join(folder, "latest.json")), { day: day.slice(0, -5) });
    await eventually(() => readSettings(adaProfile).profile.unreadCounts?.[bob.userId] === 1, { what: "the unread count in settings.json" });
    await shoot(a.driver, "unread-marks");
  });

  it("shows a started group as active, and as recent once its members change", async () => {
    await server.befriend(ada, cyd);
    await waitForRow(a.driver, "Cyd", { label: "Offline" });
    await click(a.driver, byTitle("Start group chat"));
    const { driver } = a;
    await switchToLabel(driver, "start-group-chat");
    for (const name of ["Bob", "Cyd"]) await click(driver, By.xpath(`//label[.//strong[normalize-space(.)='${name}']]`));
    await click(driver, byText("button", "Create"));
    await switchToLabel(driver, "main");
    await eventually(async () => (await driver.getAllWindowHandles()).length === 1, { what: "the start-group window to close itself" });
    await find(driver, byText("span", "Active Group Chats (1)"));
    assert.doesNotMatch(await pageText(driver), /Recent Groups/, "a recent group with the members of an open session is hidden");
    // Recorded once when asked for and once more when the server confirms the new session.
    const recent = await eventually(
      () => {
        const list = readSettings(adaProfile).profile.recentGroups;
        return list?.[0]?.useCount === 2 && list;
      },
      { what: "the recent group in settings.json, used twice" },
    );
    assert.deepEqual(
      recent.map((g) => [g.memberUserIds, g.memberNames]),
      [[[bob.userId, cyd.userId].sort((x, y) => x - y), ["Bob", "Cyd"]]],
    );

    const [session] = await server.call("GET", "/group-sessions", undefined, ada.token);
    await server.call("POST", "/group-sessions/leave", { sessionId: session.id }, cyd.token);
    await find(driver, byText("span", "Recent Groups"));
    await find(driver, byText("span", "↻ Bob, Cyd"));
    await find(driver, byTitle("Ada, Bob", "span"));
    await shoot(a.driver, "groups");
  });

  it("opens the avatar picker, and on a refused socket the re-login dialog that signs in again", async () => {
    const { driver } = a;
    await click(driver, byTitle("Click to change picture"));
    await find(driver, inDialog("Choose a profile picture", "//img"));
    await shoot(driver, "dialog-avatar");
    await click(driver, inDialog("Choose a profile picture", textIn("button", "Cancel")));
    await gone(driver, inDialog("Choose a profile picture"));

    await server.call("DELETE", `/__test/frames?userId=${ada.userId}`);
    await server.closeSockets(ada.userId, 1008, "");
    await find(driver, inDialog("Session expired", textIn("div", "Reason: ws policy")));
    await type(driver, inDialog("Session expired", "//input[@type='password']"), ada.password);
    await shoot(driver, "dialog-reauth");
    await click(driver, inDialog("Session expired", textIn("button", "Log in")));
    await gone(driver, inDialog("Session expired"));
    await eventually(async () => (await server.frames(ada.userId)).received.some((f) => f.type === "HELLO"), {
      what: "a new HELLO after the re-login",
    });
  });

  it("switches the panels to Danish in place", async () => {
    const { driver } = a;
    await click(driver, byTitle("Settings", "button"));
    await click(driver, inDialog("Settings", "//button[img[@alt='DK']]"));
    await find(driver, inDialog("Indstillinger", textIn("button", "Færdig")));
    await click(driver, inDialog("Indstillinger", textIn("button", "Færdig")));
    await find(driver, byPlaceholder("Søg i buddies…"));
    const text = await pageText(driver);
    for (const shown of ["Buddy-liste", "Seneste grupper", "Aktive gruppechats (1)"]) assert.ok(text.includes(shown), shown);
    await waitForRow(driver, "Bob", { label: "Online", unread: true });
    await waitForRow(driver, "Cyd", { label: "Offline" });
    assert.equal(await driver.executeScript("return localStorage.getItem('im_lang')"), "da");
    await eventually(() => readSettings(adaProfile).profile?.language === "da", {
      what: "the language in settings.json",
    });
    await shoot(driver, "buddy-list-da");
    await driver.manage().window().setRect({ width: 275, height: 520 });
    await shoot(driver, "buddy-list-da-275");
  });
});
