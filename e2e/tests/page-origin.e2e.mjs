// Every view keeps OLVA's page: a followed link, a location the page sets, a form posted elsewhere
// and every request for a new window are refused, nothing loads in their place, and the page runs on
// with its session. A link or file dropped on a window asks for a navigation too and gets the same
// refusal from the same policy decision, so a drop is not synthesised here.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp, switchToLabel } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";
import { eventually, openConversation, sendMessage, signIn, waitForLine } from "../lib/chat-ui.mjs";

// Runs in the page: a link, a new-window link and a button that opens a window, each to `base`, over
// the page's own content. They are clicked, as a user would, so that the engine's pop-up blocker does
// not refuse in the shell's place.
function plantExits(base) {
  const exits = document.createElement("div");
  exits.id = "exits";
  exits.style.cssText = "position:fixed;top:0;left:0;z-index:2147483647;background:#fff";
  exits.innerHTML =
    `<a id="exit-link" href="${base}/link">away</a> <a id="exit-blank" href="${base}/blank" target="_blank">new</a> ` +
    `<button id="exit-open" onclick="window.open('${base}/opened')">open</button>` +
    `<form id="exit-form" method="post" action="${base}/form"><input name="q" value="1"></form>`;
  document.body.append(exits);
  window.__sameDocument = true;
}

async function tryToLeave(driver, base) {
  await driver.executeScript(`(${plantExits})(arguments[0])`, base);
  for (const id of ["exit-link", "exit-blank", "exit-open"]) await driver.findElement(By.id(id)).click();
  await driver.executeScript(`document.getElementById("exit-form").submit(); document.getElementById("exits").remove(); return null;`);
  await driver.executeScript(`location.href = arguments[0] + "/assigned"; return null;`, base);
  await driver.executeScript(`location.assign(arguments[0] + "/assigned-too"); return null;`, base);
  await new Promise((r) => setTimeout(r, 1000)); // let a navigation that was let through begin
}

describe("views stay on the page's origin", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server, ann, bob, app, away, base;
  const requests = [];

  before(async () => {
    away = http.createServer((req, res) => {
      requests.push(`${req.method} ${req.url}`);
      res.end("<!doctype html><title>away</title>");
    });
    await new Promise((r) => away.listen(0, "127.0.0.1", r));
    base = `http://127.0.0.1:${away.address().port}`;
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    app = await launchApp();
    await signIn(app, ann);
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
    away?.close();
  });

  it("refuses every way off the page in the main and a conversation window, which keep their session", async () => {
    const { driver } = app;
    await openConversation(app, bob);
    const chat = `chat-${bob.userId}`;
    const handles = (await driver.getAllWindowHandles()).length;

    for (const label of ["main", chat]) {
      await switchToLabel(driver, label);
      await tryToLeave(driver, base);
      assert.match(await driver.getCurrentUrl(), /^olva:\/\/localhost\//, label);
      assert.equal(await driver.executeScript("return window.__sameDocument === true"), true, `${label} lost its page`);
    }
    assert.equal((await driver.getAllWindowHandles()).length, handles, "a window was opened");

    // The main window still carries the conversation window's traffic both ways.
    await server.call("POST", "/messages", { toUserId: ann.userId, body: "still here?", attachments: [] }, bob.token);
    await switchToLabel(driver, chat);
    await waitForLine(driver, "still here?");
    await sendMessage(driver, "yes, still here");
    await eventually(async () => {
      const page = await server.call("GET", `/messages/history?buddyId=${ann.userId}&limit=5`, undefined, bob.token);
      return page.messages.some((m) => m.body === "yes, still here");
    }, "the reply at the server");

    for (const label of ["main", chat]) {
      await switchToLabel(driver, label);
      assert.equal(await driver.executeScript("return window.__sameDocument === true"), true, `${label} lost its page`);
    }
    assert.deepEqual(requests, [], "a view loaded a page from elsewhere");
  });
});
