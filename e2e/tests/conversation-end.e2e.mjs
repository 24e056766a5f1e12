// A conversation keeps its newest line in view while heights settle: a buddy who is Away with a long
// note (the banner), a long earlier line and a picture as the newest line, in the real windows.
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { inPage, launchApp, screenshot, switchToLabel } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { bringToFront, closeCurrentWindow, eventually, openConversation, shown, signIn, waitForLine } from "../lib/chat-ui.mjs";
import { byPlaceholder, byTitle, chooseStatus, click, inDialog, textIn, type, waitForRow } from "../lib/main-ui.mjs";

const IMAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), "../fixtures/landscape.png");
// Wraps to two lines in the banner of the 420 px window.
const NOTE = "Out for a long walk by the river, back after lunch with the dog";
const LONG = Array.from({ length: 120 }, (_, i) => `word${i}`).join(" ");
const BANNER = "//*[@data-testid='chat-presence-banner']";
// Longer than any smooth scroll the window could still be making.
const settle = () => new Promise((r) => setTimeout(r, 800));

// Runs in the page: where the conversation list stands against its end, once the picture has loaded.
function listEnd() {
  const list = document.querySelector("[data-testid=chat-message-list]");
  const img = list?.querySelector("img");
  if (!img || !img.complete || img.naturalWidth === 0) return null;
  const rows = list.querySelectorAll("[data-testid=chat-message]");
  const note = document.querySelector("[data-testid=chat-presence-banner]")?.children[1];
  const text = document.createRange();
  if (note) text.selectNodeContents(note);
  return {
    scrollTop: list.scrollTop,
    fromEnd: list.scrollHeight - list.scrollTop - list.clientHeight,
    // How far the last row's bottom lies below the list's visible bottom (positive: cut off).
    lastRowCut: rows[rows.length - 1].getBoundingClientRect().bottom - list.getBoundingClientRect().bottom,
    // Text boxes of one line start within a few pixels of each other.
    noteLines: [...text.getClientRects()].map((r) => r.top).sort((x, y) => x - y).filter((top, i, tops) => i === 0 || top - tops[i - 1] > 8).length,
  };
}

describe("a conversation at its end", () => {
  let server, ann, bob, appA, appB, label;

  const where = async () => {
    const result = await eventually(async () => {
      const r = await inPage(appA.driver, listEnd);
      return r.ok && r.value;
    }, "the picture to load");
    return result;
  };
  const assertAtEnd = (at, what) => {
    assert.ok(at.fromEnd <= 2, `${what}: ${at.fromEnd} px above the end`);
    assert.ok(at.lastRowCut <= 0, `${what}: the last row is cut by ${at.lastRowCut} px`);
  };
  const bobChooses = async (status) => {
    await bringToFront(appB.driver, "main");
    await chooseStatus(appB.driver, status);
    await switchToLabel(appA.driver, "main");
    await waitForRow(appA.driver, "Bob", { mark: status.toLowerCase() });
  };
  const bannerShown = (shownNow) =>
    eventually(async () => (await appA.driver.findElements(By.xpath(BANNER))).length === (shownNow ? 1 : 0), `the banner ${shownNow ? "to show" : "to go"}`);

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    label = `chat-${bob.userId}`;
    for (let i = 1; i <= 10; i++) await server.call("POST", "/messages", { toUserId: ann.userId, body: `short line ${i}`, attachments: [] }, bob.token);
    await server.call("POST", "/messages", { toUserId: ann.userId, body: LONG, attachments: [] }, bob.token);
    const id = await server.uploadPng(IMAGE, bob);
    await server.call("POST", "/messages", { toUserId: ann.userId, body: "", attachments: [{ id }] }, bob.token);

    [appA, appB] = await Promise.all([launchApp(), launchApp()]);
    await Promise.all([signIn(appA, ann), signIn(appB, bob)]);
    await click(appB.driver, byTitle("Settings", "button"));
    await type(appB.driver, byPlaceholder("Set a custom away message..."), NOTE);
    await click(appB.driver, inDialog("Settings", textIn("button", "Done")));
    await bobChooses("Away");
  });
  after(async () => {
    await Promise.all([appA?.quit(), appB?.quit()]);
    await server?.stop();
  });

  it("opens at its end every time, the picture and the two-line banner drawn", async () => {
    for (let opening = 1; opening <= 6; opening++) {
      await openConversation(appA, bob);
      await shown(appA.driver, BANNER);
      await settle();
      const at = await where();
      if (opening === 1) await screenshot(appA.driver, "conversation-end-opened");
      assert.equal(at.noteLines, 2, "the note wraps to a second line");
      assertAtEnd(at, `opening ${opening}`);
      if (opening < 6) await closeCurrentWindow(appA.driver);
    }
  });

  it("keeps the end in view when the banner appears", async () => {
    await bobChooses("Online");
    await bringToFront(appA.driver, label);
    await bannerShown(false);
    await settle();
    assertAtEnd(await where(), "without the banner");
    await bobChooses("Away");
    await bringToFront(appA.driver, label);
    await bannerShown(true);
    await settle();
    assertAtEnd(await where(), "after the banner appeared");
  });

  it("leaves a user who scrolled up where they are, and follows again once they are back at the end", async () => {
    const a = appA.driver;
    await bringToFront(a, label);
    await a.executeScript("document.querySelector('[data-testid=chat-message-list]').scrollTop = 120");
    await settle();
    assert.equal((await where()).scrollTop, 120);

    await server.call("POST", "/messages", { toUserId: ann.userId, body: "a new line", attachments: [] }, bob.token);
    await waitForLine(a, "a new line");
    await settle();
    assert.equal((await where()).scrollTop, 120, "a new line moved the view");

    await bobChooses("Online");
    await bringToFront(a, label);
    await bannerShown(false);
    await bobChooses("Away");
    await bringToFront(a, label);
    await bannerShown(true);
    await settle();
    assert.equal((await where()).scrollTop, 120, "the banner moved the view");

    await a.executeScript("const list = document.querySelector('[data-testid=chat-message-list]'); list.scrollTop = list.scrollHeight");
    await settle();
    await server.call("POST", "/messages", { toUserId: ann.userId, body: "one more line", attachments: [] }, bob.token);
    await waitForLine(a, "one more line");
    await settle();
    assertAtEnd(await where(), "after a line arrived at the end");
  });
});
