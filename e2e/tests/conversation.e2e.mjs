// Two real clients talk through a real server: text with an emoticon and a link, unread marks,
// history on reopening, an image, typing, a nudge, a link opened in the desktop's browser, hostile text.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { glyphsNotInColourEmoji, inPage, launchApp, screenshot, switchToLabel } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { HOSTILE_BODIES } from "../fixtures/hostile.mjs";
import {
  bringToFront,
  button,
  closeCurrentWindow,
  conversationText,
  eventually,
  lit,
  occurrences,
  openConversation,
  sendMessage,
  shown,
  signIn,
  waitForLine,
  windowSize,
} from "../lib/chat-ui.mjs";

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), "../fixtures");
const IMAGE = path.join(fixtures, "landscape.png");
const LINK = "https://example.test/olva?room=1";
const HELLO_TYPED = `Hello :) see ${LINK} now`;
const HELLO_SHOWN = `Hello 😀 see ${LINK} now`;
// Typed with real keys; each would set the flag if the page ever treated a body as markup (the whole
// table, pasted, is in hostile.e2e.mjs).
const HOSTILE = HOSTILE_BODIES.slice(0, 2).map((entry) => entry.body);
const injected = () => window.__olvaInjected ?? null;
// As a user empties a field: select all, delete (the page keeps the field's text in its own state).
const clearField = (field) => field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);

describe("conversation between two clients", () => {
  let server, ann, bob, appA, appB, openLog;

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    openLog = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "olva-e2e-open-")), "opened.txt");
    [appA, appB] = await Promise.all([
      launchApp(),
      launchApp({ extraEnv: { PATH: `${path.join(fixtures, "bin")}:${process.env.PATH}`, OLVA_E2E_OPEN_LOG: openLog } }),
    ]);
    await Promise.all([signIn(appA, ann), signIn(appB, bob)]);
  });
  after(async () => {
    await Promise.all([appA?.quit(), appB?.quit()]);
    await server?.stop();
  });

  it("sends text with an emoticon and a link from a 420 x 520 window", async () => {
    const a = appA.driver;
    await openConversation(appA, bob);
    assert.deepEqual(await windowSize(a), { width: 420, height: 520 });
    const field = await shown(a, "//textarea[@placeholder='Type a message…']");
    await field.sendKeys(HELLO_TYPED);
    assert.equal(await field.getAttribute("value"), HELLO_SHOWN); // typed emoticons turn into emoji, links keep theirs
    await field.sendKeys("\uE007");
    await waitForLine(a, HELLO_SHOWN);
    assert.equal(await field.getAttribute("value"), "");
  });

  it("marks the message unread in the buddy's main window, then shows it once", async () => {
    const b = appB.driver;
    await switchToLabel(b, "main");
    const annRow = `//button[contains(., 'Ann')]`;
    await shown(b, `${annRow}//*[@title='Unread message']`);
    await openConversation(appB, ann);
    await waitForLine(b, HELLO_SHOWN);
    await bringToFront(b, `chat-${ann.userId}`); // read only while focused; no window manager hands focus over here
    await switchToLabel(b, "main");
    await eventually(async () => (await b.findElements(By.xpath(`${annRow}//*[@title='Unread message']`))).length === 0, "the unread mark to clear");
  });

  it("sends an image chosen in the file chooser, which the buddy sees", async () => {
    const a = appA.driver;
    await switchToLabel(a, `chat-${bob.userId}`);
    await a.findElement(By.css("input[type=file]")).sendKeys(IMAGE);
    await shown(a, "//*[@title='landscape.png' and contains(., 'landscape.png')]"); // the pending chip
    await (await shown(a, "//button[normalize-space(.)='Send']")).click();
    await shown(a, "//img[@alt='landscape.png']");

    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    const img = await shown(b, "//img[@alt='landscape.png']");
    await eventually(async () => (await b.executeScript("return arguments[0].complete && arguments[0].naturalWidth", img)) === 160, "the image to load");
  });

  it("shows the conversation again, once and after a day divider, when the window is reopened", async () => {
    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    await closeCurrentWindow(b);
    await openConversation(appB, ann);
    const today = new Date().toLocaleDateString("en-GB", { day: "2-digit", month: "2-digit", year: "numeric" });
    await shown(b, `//*[@role='separator'][contains(., ${lit(`Earlier chat (${today})`)})]`);
    await waitForLine(b, HELLO_SHOWN);
    await shown(b, "//img[@alt='landscape.png']");
    const text = await conversationText(b);
    assert.ok(text.indexOf("Earlier chat") < text.indexOf(HELLO_SHOWN), text);
  });

  it("shows the buddy typing while they type", async () => {
    const a = appA.driver;
    const b = appB.driver;
    await bringToFront(a, `chat-${bob.userId}`);
    await switchToLabel(b, `chat-${ann.userId}`);
    const field = await shown(b, "//textarea[@placeholder='Type a message…']");
    // Typing stops counting 1200 ms after the last key: keep typing while the other side looks.
    let typing = true;
    const typist = (async () => {
      while (typing) {
        await field.sendKeys("a");
        await new Promise((r) => setTimeout(r, 300));
      }
    })();
    try {
      await shown(a, "//*[@aria-live='polite'][normalize-space(.)='Bob is typing…']");
      await screenshot(a, "conversation-typing");
    } finally {
      typing = false;
      await typist;
    }
    await clearField(field);
  });

  it("nudges: the buddy's window shakes and shows the nudge line", async () => {
    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    // Records whether the window's column ever carries the shake class; the shake lasts 600 ms.
    await b.executeScript(`
      window.__shook = false;
      new MutationObserver(() => { if (document.querySelector(".shake")) window.__shook = true; })
        .observe(document.body, { subtree: true, attributes: true, attributeFilter: ["class"] });`);

    const a = appA.driver;
    await switchToLabel(a, `chat-${bob.userId}`);
    await (await shown(a, button("Nudge"))).click();
    await waitForLine(a, "You nudged Bob");

    await waitForLine(b, "Ann nudged you");
    assert.equal(await b.executeScript("return window.__shook"), true);
  });

  it("opens a clicked link in the desktop's browser with exactly its address", async () => {
    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    const before = await b.getCurrentUrl();
    await (await shown(b, `//a[@role='link'][normalize-space(.)=${lit(LINK)}]`)).click();
    const opened = await eventually(() => fs.existsSync(openLog) && fs.readFileSync(openLog, "utf8"), "the opener to run");
    assert.equal(opened, `${LINK}\n`);
    assert.equal(await b.getCurrentUrl(), before); // the web view itself never navigates
  });

  it("shows hostile bodies as text and runs none of them", async () => {
    const a = appA.driver;
    await switchToLabel(a, `chat-${bob.userId}`);
    for (const body of HOSTILE) await sendMessage(a, body);
    const b = appB.driver;
    await switchToLabel(b, `chat-${ann.userId}`);
    for (const body of HOSTILE) await waitForLine(b, body);
    assert.equal((await b.findElements(By.css("[data-testid=chat-message-list] img[src='x'], [data-testid=chat-message-list] script"))).length, 0);
    for (const [driver, label] of [[b, `chat-${ann.userId}`], [b, "main"], [a, `chat-${bob.userId}`], [a, "main"]]) {
      await switchToLabel(driver, label);
      assert.deepEqual(await inPage(driver, injected), { ok: true, value: null }, label);
    }
  });

  it("shows the conversation, the emoticon panel and the image preview", async () => {
    const b = appB.driver;
    await bringToFront(b, `chat-${ann.userId}`);
    const img = await shown(b, "//img[@alt='landscape.png']");
    await new Promise((r) => setTimeout(r, 600)); // let the list settle at its end, then show its top
    await b.executeScript("document.querySelector('[data-testid=chat-message-list]').scrollTop = 0");
    await new Promise((r) => setTimeout(r, 300));
    await screenshot(b, "conversation-history");

    await (await shown(b, button("Insert emoticon"))).click();
    const cool = await shown(b, "//*[@role='menu']//button[normalize-space(.)='😎']");
    await screenshot(b, "conversation-emoticon-panel");
    // The composer's buttons and every emoji of the panel in colour, none in a text font's outline.
    const buttons = ["Attach image (or paste)", "Nudge", "Insert emoticon"].map((name) => `button[aria-label='${name}']`);
    assert.deepEqual(await inPage(b, glyphsNotInColourEmoji, [...buttons, "[role=menu] button"].join(", ")), { ok: true, value: [] });
    await cool.click();
    const field = await shown(b, "//textarea[@placeholder='Type a message…']");
    assert.equal(await field.getAttribute("value"), "😎");
    assert.equal((await b.findElements(By.xpath("//*[@role='menu']"))).length, 0);
    await clearField(field);

    await img.click();
    await shown(b, "//*[@data-testid='image-preview-backdrop']//img[@alt='landscape.png']");
    await new Promise((r) => setTimeout(r, 300));
    await screenshot(b, "conversation-image-preview");
    await b.findElement(By.css("[data-testid=image-preview-backdrop]")).click();
    assert.equal(occurrences(await conversationText(b), HELLO_SHOWN), 1);
  });
});
