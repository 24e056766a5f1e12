// Hostile bodies, display names and attachment file names sent from one real client to another:
// every one is shown as text, none runs, only http(s) links open, and both programs live on.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launchApp, programRunning, screenshot, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import {
  bringToFront,
  button,
  eventually,
  lit,
  messageLines,
  openConversation,
  pasteAndSend,
  pasteInto,
  shown,
  signIn,
  textsOf,
  waitForWindowGone,
} from "../lib/chat-ui.mjs";
import { shoot, windowQuery } from "../lib/main-ui.mjs";
import {
  armCanary,
  canary,
  CLEAN,
  drawnReversed,
  foreignMarkup,
  HOSTILE_BODIES,
  HOSTILE_FILE_NAMES,
  HOSTILE_GROUP_NAME,
  HOSTILE_NAMES,
  keptText,
  shownText,
} from "../fixtures/hostile.mjs";

const MESSAGE_FIELD = "//textarea[@placeholder='Type a message…']";

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), "../fixtures");
const LIST = "[data-testid=chat-message-list]";
const sorted = (list) => [...list].sort();
// A link's address carries its scheme in lower case (so that the desktop's opener takes it).
const opened = (address) => address.replace(/^[a-z]+:/i, (scheme) => scheme.toLowerCase());

// Runs in the page: the buddy row (a button) whose text holds `name`.
const rowOf = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.includes(name) && b.textContent.includes(" ("));

describe("hostile input between two clients", { timeout: 5 * 60 * 1000 }, () => {
  let server, ann, bob, buddies, appA, appB, openLog;
  const armed = []; // [driver, label] of every window whose canary is set

  const arm = async (driver, label) => {
    await switchToLabel(driver, label);
    assert.deepEqual(await inPage(driver, armCanary), { ok: true, value: true }, label);
    armed.push([driver, label]);
  };

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    // Ann, and a buddy of both for every other name, each renamed through the profile.
    buddies = [];
    for (const [i, name] of HOSTILE_NAMES.entries()) {
      const account = i === 0 ? ann : await server.account(`Buddy ${i}`);
      await server.call("PUT", "/me", { displayName: name }, account.token);
      account.displayName = name;
      if (i > 0) {
        await server.befriend(account, bob);
        await server.befriend(account, ann);
        buddies.push(account);
      }
    }
    openLog = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "olva-e2e-open-")), "opened.txt");
    [appA, appB] = await Promise.all([
      launchApp(),
      launchApp({ extraEnv: { PATH: `${path.join(fixtures, "bin")}:${process.env.PATH}`, OLVA_E2E_OPEN_LOG: openLog } }),
    ]);
    await Promise.all([signIn(appA, ann), signIn(appB, bob)]);
    await openConversation(appA, bob);
    await openConversation(appB, ann);
    for (const [app, label] of [[appA, "main"], [appA, `chat-${bob.userId}`], [appB, "main"], [appB, `chat-${ann.userId}`]]) await arm(app.driver, label);
  });
  after(async () => {
    await Promise.all([appA?.quit(), appB?.quit()]);
    await server?.stop();
  });

  it("shows every hostile body as text, runs none and opens only their http(s) links", async () => {
    const a = appA.driver;
    await switchToLabel(a, `chat-${bob.userId}`);
    for (const entry of HOSTILE_BODIES) {
      if (!entry.refused) {
        await pasteAndSend(a, entry.body);
        continue;
      }
      const field = await pasteInto(a, MESSAGE_FIELD, entry.body);
      await field.sendKeys(Key.ENTER);
      await shown(a, `//div[contains(., ${lit(entry.refused)})][not(*)]`);
      // A refused message's text comes back to the composer; the next body takes its place.
      await eventually(async () => (await field.getAttribute("value")) !== "", "the refused text back in the composer");
      await pasteInto(a, MESSAGE_FIELD, "");
    }
    const delivered = HOSTILE_BODIES.filter((e) => !e.refused);

    // The sender's own copies, refused ones included, and the buddy's copies of the rest.
    assert.deepEqual(sorted((await messageLines(a)).map((l) => l.body)), sorted(HOSTILE_BODIES.map(shownText)));
    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    const lines = await eventually(async () => {
      const got = await messageLines(b);
      return got.length >= delivered.length && got;
    }, "every delivered body");
    assert.deepEqual(sorted(lines.map((l) => l.body)), sorted(delivered.map(shownText)));
    assert.ok(lines.every((l) => l.sender === `${ann.displayName} says:`), JSON.stringify(lines.map((l) => l.sender)));
    for (const [driver, label] of [[a, `chat-${bob.userId}`], [b, `chat-${ann.userId}`]]) {
      await switchToLabel(driver, label);
      assert.deepEqual(await inPage(driver, foreignMarkup, LIST), { ok: true, value: [] }, label);
    }

    // Links: exactly those the table names, each one opened with its own address and nothing else.
    const expected = delivered.flatMap((e) => e.links ?? []).map(opened);
    assert.deepEqual(sorted(lines.flatMap((l) => l.links.map((link) => link.title))), sorted(expected));
    const before = await b.getCurrentUrl();
    for (const link of await b.findElements(By.css(`${LIST} a`))) {
      await b.executeScript("arguments[0].scrollIntoView({ block: 'start' })", link); // a long link's first line, where a click lands
      await link.click();
    }
    const log = await eventually(() => {
      const text = fs.existsSync(openLog) ? fs.readFileSync(openLog, "utf8") : "";
      return text.split("\n").length > expected.length && text;
    }, "every link to open");
    const opens = log.split("\n").slice(0, -1);
    assert.deepEqual(sorted(opens), sorted(expected));
    assert.ok(opens.every((url) => /^https?:\/\//.test(url)), log);
    assert.equal(await b.getCurrentUrl(), before);
    await bringToFront(b, `chat-${ann.userId}`);
    await b.executeScript(`const list = document.querySelector("${LIST}"); list.scrollTop = list.scrollHeight;`);
    await new Promise((r) => setTimeout(r, 300));
    await screenshot(b, "hostile-bodies");
  });

  it("shows hostile display names as text in the buddy list, conversation windows and nudge lines", async () => {
    const b = appB.driver;
    await switchToLabel(b, "main");
    for (const buddy of [ann, ...buddies]) {
      await eventually(async () => (await inPage(b, rowOf, buddy.displayName)).value, `the row of ${JSON.stringify(buddy.displayName)}`);
    }
    // A direction override in a name stays inside it: every IM ID still reads left to right.
    const imIds = [ann, ...buddies].map((buddy) => buddy.imId);
    assert.deepEqual(await inPage(b, drawnReversed, imIds), { ok: true, value: [] });
    await shoot(b, "hostile-buddy-list");

    for (const buddy of buddies) {
      await switchToLabel(b, "main");
      const row = await b.executeScript(`return (${rowOf})(arguments[0])`, buddy.displayName);
      await b.executeScript("arguments[0].scrollIntoView({ block: 'center' })", row);
      await row.click();
      await arm(b, `chat-${buddy.userId}`);
      await waitForLoad(b);
      await shown(b, MESSAGE_FIELD);
      assert.ok((await b.executeScript("return document.body.textContent")).includes(`${buddy.displayName} (${buddy.imId})`), buddy.displayName);
      assert.deepEqual(await inPage(b, drawnReversed, [buddy.imId]), { ok: true, value: [] }, buddy.displayName);
      assert.equal(await windowQuery(b, "title", `chat-${buddy.userId}`), `Chat – ${buddy.displayName}`);
    }

    // Ann nudges: Bob's line names her as she named herself.
    const a = appA.driver;
    await switchToLabel(a, `chat-${bob.userId}`);
    await (await shown(a, button("Nudge"))).click();
    await switchToLabel(b, `chat-${ann.userId}`);
    await eventually(async () => (await b.executeScript("return document.body.textContent")).includes(`${ann.displayName} nudged you`), "the nudge line");
    assert.deepEqual(await inPage(b, drawnReversed, [ann.imId]), { ok: true, value: [] });
    assert.equal(await windowQuery(b, "title", `chat-${ann.userId}`), `Chat – ${ann.displayName}`);
  });

  it("keeps a direction override in a name out of the conversation's sender lines", async () => {
    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    assert.deepEqual(await inPage(b, drawnReversed, ["says:"]), { ok: true, value: [] });
  });

  it("shows hostile attachment file names as text", async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "olva-e2e-hostile-files-"));
    const files = HOSTILE_FILE_NAMES.map(({ name }) => {
      const file = path.join(folder, name);
      fs.copyFileSync(path.join(fixtures, "landscape.png"), file);
      return file;
    });
    const a = appA.driver;
    await switchToLabel(a, `chat-${bob.userId}`);
    await a.findElement(By.css("input[type=file]")).sendKeys(files.join("\n"));
    const chips = await eventually(async () => {
      const titles = await a.executeScript("return [...document.querySelectorAll('span[title]')].map((s) => s.title)");
      return HOSTILE_FILE_NAMES.every(({ name }) => titles.includes(name)) && titles;
    }, "a chip for every file");
    assert.ok(chips);
    await (await shown(a, "//button[normalize-space(.)='Send']")).click();

    const names = sorted(HOSTILE_FILE_NAMES.map((f) => f.shown ?? f.name));
    for (const [driver, label] of [[a, `chat-${bob.userId}`], [appB.driver, `chat-${ann.userId}`]]) {
      await switchToLabel(driver, label);
      const images = await eventually(async () => {
        const last = (await messageLines(driver)).at(-1);
        return last?.images.length === names.length && last.images.every((i) => i.loaded) && last.images;
      }, `the images in ${label}`);
      assert.deepEqual(sorted(images.map((i) => i.alt)), names, label);
      assert.deepEqual(sorted(images.map((i) => i.title)), names, label);
      assert.deepEqual(await inPage(driver, foreignMarkup, LIST), { ok: true, value: [] }, label);
    }
  });

  it("shows hostile names and bodies as text in a group's windows", async () => {
    const a = appA.driver;
    const guest = buddies[0];
    await switchToLabel(a, "main");
    await (await shown(a, button("Start group chat"))).click();
    await switchToLabel(a, "start-group-chat");
    await waitForLoad(a);
    await inPage(a, armCanary);
    const listed = async () => {
      const text = await a.executeScript("return document.body.textContent");
      return [bob, ...buddies].every((buddy) => text.includes(buddy.displayName));
    };
    await eventually(listed, "every buddy's name in the start-group window");
    for (const buddy of [bob, guest]) await (await shown(a, `//label[contains(., ${lit(buddy.displayName)})]`)).click();
    await new Promise((r) => setTimeout(r, 1000)); // no window is closed within a second of its load
    assert.deepEqual(await inPage(a, canary), { ok: true, value: CLEAN });
    await (await shown(a, "//button[normalize-space(.)='Create']")).click();
    await waitForWindowGone(a, "start-group-chat");
    const [session] = await eventually(() => server.call("GET", "/group-sessions", undefined, ann.token).then((l) => l.length === 1 && l), "the group");
    const label = `group-${session.id}`;
    for (const [app, others] of [[appA, [bob, guest]], [appB, [ann, guest]]]) {
      const { driver } = app;
      await switchToLabel(driver, "main");
      const row = `//button[span[${others.map((o) => `contains(@title, ${lit(o.displayName)})`).join(" and ")}]]`; // the row's tooltip names every member in full
      await (await shown(driver, row, 20000)).click();
      await arm(driver, label);
      await waitForLoad(driver);
      await shown(driver, MESSAGE_FIELD);
    }

    await switchToLabel(a, label);
    await (await shown(a, button("More"))).click();
    await (await shown(a, "//*[@role='menuitem'][normalize-space(.)='Rename']")).click();
    await pasteInto(a, "//*[@role='dialog']//input[@placeholder='Enter new name']", HOSTILE_GROUP_NAME);
    await (await shown(a, "//*[@role='dialog']//button[normalize-space(.)='Rename']")).click();
    const delivered = HOSTILE_BODIES.filter((e) => !e.refused);
    for (const entry of delivered) await pasteAndSend(a, entry.body);

    const b = appB.driver;
    for (const [driver, who] of [[a, "the sender"], [b, "a member"]]) {
      await switchToLabel(driver, label);
      await eventually(async () => (await driver.executeScript("return document.querySelector('h1')?.title")) === HOSTILE_GROUP_NAME, `the new name for ${who}`);
      const bodies = await eventually(async () => {
        const got = await textsOf(driver, "[data-testid=message-body]");
        return got.length >= delivered.length && got;
      }, `every body for ${who}`);
      assert.deepEqual(sorted(bodies), sorted(delivered.map(keptText)), who);
      const text = await driver.executeScript("return document.body.textContent");
      for (const name of [`${ann.displayName} says:`, guest.displayName, `${ann.displayName} renamed the chat to "${HOSTILE_GROUP_NAME}"`])
        assert.ok(text.includes(name), `${who}: ${name}`);
      assert.deepEqual(await inPage(driver, foreignMarkup, "[role=log]"), { ok: true, value: [] }, who);
      assert.deepEqual(await inPage(driver, drawnReversed, ["says:"]), { ok: true, value: [] }, who);
    }
    await bringToFront(b, label);
    await screenshot(b, "hostile-group");
  });

  it("ran nothing in any window and crashed nothing", async () => {
    for (const [driver, label] of armed) {
      await switchToLabel(driver, label);
      assert.deepEqual(await inPage(driver, canary), { ok: true, value: CLEAN }, label);
    }
    assert.ok(programRunning(appA) && programRunning(appB));
  });
});
