// What the mouse can do the keyboard can too, in the real windows: the now-playing line is reached with
// Tab and edited, a picture in a conversation opens its preview with Enter or Space, and the add-buddy
// dialog's failure can be read above the dialog.
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launchApp, screenshot, switchToLabel } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { bringToFront, eventually, openConversation, shown, signIn } from "../lib/chat-ui.mjs";
import { byTitle, click, inDialog, textIn, type } from "../lib/main-ui.mjs";

const IMAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), "../fixtures/landscape.png");
const NOW_PLAYING = "Click to edit now playing";
const PREVIEW = "//*[@data-testid='image-preview-backdrop']";
const EMPTY_ID = "Please enter an IM ID (e.g. 483 921 774)";

// Runs in the page: a short description of the focused element.
function focused() {
  const element = document.activeElement;
  if (!element || element === document.body) return null;
  return { tag: element.tagName, title: element.title, value: element.value ?? null, text: element.textContent, alt: element.querySelector("img")?.alt ?? null };
}

// Runs in the page: the points of the banner's text that lie under something else (a backdrop, a panel).
function coveredBannerPoints() {
  const banner = document.querySelector("[role=alert]");
  if (!banner) return null;
  const text = document.createRange();
  text.selectNodeContents(banner);
  const covered = [];
  for (const r of text.getClientRects()) {
    for (const x of [r.left + 2, (r.left + r.right) / 2, r.right - 2]) {
      const y = (r.top + r.bottom) / 2;
      if (!banner.contains(document.elementFromPoint(x, y))) covered.push([Math.round(x), Math.round(y)]);
    }
  }
  return covered;
}

describe("keyboard reach", () => {
  let server, ann, bob, app;

  /** Presses Tab until `wanted` holds for the focused element, as a user would; fails after `limit` presses. */
  const tabTo = async (wanted, what, limit = 40) => {
    for (let i = 0; i < limit; i++) {
      await app.driver.actions().sendKeys(Key.TAB).perform();
      const now = (await inPage(app.driver, focused)).value;
      if (now && wanted(now)) return now;
    }
    throw new Error(`Tab never reached ${what}`);
  };
  const press = (key) => app.driver.actions().sendKeys(key).perform();
  const focusedNow = async () => (await inPage(app.driver, focused)).value;

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    const id = await server.uploadPng(IMAGE, bob);
    await server.call("POST", "/messages", { toUserId: ann.userId, body: "a picture for you", attachments: [{ id }] }, bob.token);
    app = await launchApp();
    await signIn(app, ann);
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  it("reaches the now-playing line with Tab; Enter and Space edit it, Enter keeps the text, Escape drops it", async () => {
    const a = app.driver;
    await switchToLabel(a, "main");
    await a.executeScript("document.activeElement?.blur()");
    await tabTo((f) => f.title === NOW_PLAYING, "the now-playing line");
    await press(Key.ENTER);
    assert.equal((await focusedNow()).tag, "INPUT", "Enter starts editing");
    await press("Rain on the roof");
    await press(Key.ENTER);
    await shown(a, `//*[@title=${JSON.stringify(NOW_PLAYING)}][normalize-space(.)='♫ Rain on the roof']`);
    assert.equal((await focusedNow()).title, NOW_PLAYING, "the focus is back on the line");

    await press(Key.SPACE);
    assert.equal((await focusedNow()).value, "Rain on the roof", "Space starts editing from the text");
    await press("something else");
    await press(Key.ESCAPE);
    assert.equal((await focusedNow()).text, "♫ Rain on the roof");
  });

  it("focuses a picture in a conversation and opens its preview with Enter or Space", async () => {
    const a = app.driver;
    await openConversation(app, bob);
    await shown(a, "//img[@alt='landscape.png']");
    await a.executeScript("document.activeElement?.blur()");
    await tabTo((f) => f.alt === "landscape.png", "the picture");
    for (const key of [Key.ENTER, Key.SPACE]) {
      await press(key);
      await shown(a, PREVIEW);
      if (key === Key.ENTER) {
        await bringToFront(a, `chat-${bob.userId}`);
        await screenshot(a, "keyboard-picture-preview");
      }
      await press(Key.ESCAPE);
      await eventually(async () => (await a.findElements(By.xpath(PREVIEW))).length === 0, "the preview to close");
      assert.equal((await focusedNow()).alt, "landscape.png", "the focus stays on the picture");
    }
  });

  it("shows the add-buddy failure where it can be read, above the dialog", async () => {
    const a = app.driver;
    await bringToFront(a, "main");
    await click(a, byTitle("Add buddy"));
    await type(a, inDialog("Add buddy", "//input"), "  ");
    await click(a, inDialog("Add buddy", textIn("button", "Send request")));
    await shown(a, `//*[@role='alert'][normalize-space(.)=${JSON.stringify(EMPTY_ID)}]`);
    await screenshot(a, "keyboard-add-buddy-error");
    assert.deepEqual((await inPage(a, coveredBannerPoints)).value, []);
    // The dialog itself stays whole and usable under the banner.
    await shown(a, `//*[@role='dialog' and @aria-label='Add buddy']//button[normalize-space(.)='Send request']`);
    const panelTopCovered = await a.executeScript(`
      const panel = document.querySelector("[role=dialog][aria-label='Add buddy']").getBoundingClientRect();
      const hit = document.elementFromPoint((panel.left + panel.right) / 2, panel.top + 4);
      return !document.querySelector("[role=dialog][aria-label='Add buddy']").contains(hit);`);
    assert.equal(panelTopCovered, false, "the banner covers the dialog");
  });
});
