// Sends that fail, in the real program against olva-server behind a proxy: with the server stopped a
// one-to-one message is marked failed in its row (in English and in Danish), its text goes back to the
// composer, and once the server is back and the window reopened it is not shown as sent; a group
// message refused while the socket is down keeps its text; a redirect on a send reaches no other host
// and is told as a fault of the server.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { launchApp, switchToLabel, waitForLoad } from "../lib/app.mjs";
import {
  bringToFront,
  closeCurrentWindow,
  eventually,
  lit,
  messageRows,
  openConversation,
  sendMessage,
  shown,
  signIn,
  waitForLine,
  waitForWindowGone,
} from "../lib/chat-ui.mjs";
import { shootAttached, startFaultyProxy, storedHistory } from "../lib/faults.mjs";
import { byTitle, click, inDialog, textIn, SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";
import { freePort } from "../lib/ports.mjs";
import { PAGE_HTTP_BASE, startServer } from "../lib/server.mjs";

const TEXTS = {
  en: {
    settings: "Settings",
    done: "Done",
    flag: "EU",
    field: "Type a message…",
    failed: "Send failed",
    unreachable: "Can’t connect to the server. Check your network and try again.",
    serverFault: "The server is having problems right now. Try again soon.",
  },
  da: {
    settings: "Indstillinger",
    done: "Færdig",
    flag: "DK",
    field: "Skriv en besked…",
    failed: "Kunne ikke sende",
    unreachable: "Kan ikke forbinde til serveren. Tjek netværk og prøv igen.",
    notConnected: "Ikke forbundet til serveren",
  },
};

const ENTER = "\uE007";
const field = (driver, placeholder) => shown(driver, `//textarea[@placeholder=${lit(placeholder)}]`);
const showsText = (driver, text, timeoutMs) => shown(driver, `//*[normalize-space(.)=${lit(text)}]`, timeoutMs);
const failedRowShown = (driver) =>
  eventually(async () => (await driver.findElements(By.css("[data-testid=chat-message-failed]"))).length > 0, "the failed row", 3000);

/** Switches the program's language from the main window's settings, then goes to the window `label`. */
async function chooseLanguage(driver, from, to, label) {
  await switchToLabel(driver, "main");
  await click(driver, byTitle(TEXTS[from].settings, "button"));
  await click(driver, inDialog(TEXTS[from].settings, `//button[img[@alt=${lit(TEXTS[to].flag)}]]`));
  await click(driver, inDialog(TEXTS[to].settings, textIn("button", TEXTS[to].done)));
  await switchToLabel(driver, label);
  await field(driver, TEXTS[to].field);
}

/** A host that counts the requests reaching it. */
async function startElsewhere() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
    response.end('{"msgId":"elsewhere","timestamp":1}');
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, requests, stop: () => new Promise((r) => server.close(r)) };
}

describe("sends that fail", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server;
  let proxy;
  let elsewhere;
  let app;
  let ada;
  let bob;
  let groupLabel;

  before(async () => {
    server = await startServer({ base: `http://127.0.0.1:${await freePort()}` });
    proxy = await startFaultyProxy({ listen: PAGE_HTTP_BASE, target: server.base });
    elsewhere = await startElsewhere();
    [ada, bob] = [await server.account("Ada"), await server.account("Bob")];
    await server.befriend(ada, bob);
    const { sessionId } = await server.call("POST", "/__test/group-session", { creatorId: ada.userId, names: ["Gus", "Hal"] });
    groupLabel = `group-${sessionId}`;
    app = await launchApp();
    await signIn(app, ada);
  });
  after(async () => {
    await app?.quit();
    await elsewhere?.stop();
    await proxy?.stop();
    await server?.stop();
  });

  const atServer = async () =>
    (await server.call("GET", `/messages/history?buddyId=${bob.userId}`, undefined, ada.token)).messages.map((m) => m.body);
  const stored = () => storedHistory(app.profile.appData, ada.userId, bob.userId).map((e) => e.body);

  /**
   * Stops the server, runs `during`, and starts it again before the client's repeated socket failures
   * end the session (about 1.5 s): `during` does only what needs the server gone, the checks come after.
   */
  async function outage(during) {
    await server.signal("SIGTERM");
    try {
      await during();
    } finally {
      await server.restart();
    }
    // The server starts again with no frames recorded: a HELLO is the client's new socket.
    await eventually(async () => (await server.frames(ada.userId)).received.some((f) => f.type === "HELLO"), "the socket back after the outage");
  }

  it("marks a message sent while the server is stopped as failed and gives its text back", async () => {
    const { driver } = app;
    await openConversation(app, bob);
    await sendMessage(driver, "sent before the outage");
    await waitForLine(driver, "sent before the outage");
    await eventually(async () => (await atServer()).includes("sent before the outage"), "the first message at the server");

    const composer = await field(driver, TEXTS.en.field);
    await composer.sendKeys("lost in the outage");
    await outage(async () => {
      await composer.sendKeys(ENTER);
      await failedRowShown(driver);
      // The line says so while the server is gone; a page from the server, once it is back, takes it away.
      await showsText(driver, TEXTS.en.unreachable);
    });
    assert.deepEqual(await messageRows(driver), [
      { body: "sent before the outage", mark: null },
      { body: "lost in the outage", mark: TEXTS.en.failed },
    ]);
    assert.equal(await composer.getAttribute("value"), "lost in the outage");
    await shootAttached(driver, `chat-${bob.userId}`, "failed-send-en");
  });

  it("after the server is back and the window reopened, shows the failed message failed with its text, never as sent", async () => {
    const { driver } = app;
    await switchToLabel(driver, `chat-${bob.userId}`);
    await (await field(driver, TEXTS.en.field)).clear();
    await closeCurrentWindow(driver);
    await waitForWindowGone(driver, `chat-${bob.userId}`);
    await openConversation(app, bob);
    await waitForLine(driver, "sent before the outage");
    // Both history answers (stored and server) have been shown by the time the server's line is there.
    await new Promise((r) => setTimeout(r, 1000));
    // Its outcome was unknown: until the server is found to hold it, it stays failed, its text back.
    assert.deepEqual(await messageRows(driver), [
      { body: "sent before the outage", mark: null },
      { body: "lost in the outage", mark: TEXTS.en.failed },
    ]);
    const composer = await field(driver, TEXTS.en.field);
    assert.equal(await composer.getAttribute("value"), "lost in the outage");
    // Emptied as the user would: WebDriver's clear bypasses React's change events.
    await composer.sendKeys(Key.END, ...Array("lost in the outage".length).fill(Key.BACK_SPACE));
    assert.deepEqual(await atServer(), ["sent before the outage"]);
    assert.deepEqual(stored(), ["sent before the outage"]);
  });

  it("in Danish marks the failed row and says why in Danish", async () => {
    const { driver } = app;
    await chooseLanguage(driver, "en", "da", `chat-${bob.userId}`);

    const composer = await field(driver, TEXTS.da.field);
    await composer.sendKeys("tabt under udfaldet");
    await outage(async () => {
      await composer.sendKeys(ENTER);
      await failedRowShown(driver);
      await showsText(driver, TEXTS.da.unreachable);
    });
    assert.deepEqual((await messageRows(driver)).at(-1), { body: "tabt under udfaldet", mark: TEXTS.da.failed });
    assert.equal(await composer.getAttribute("value"), "tabt under udfaldet");
    await shootAttached(driver, `chat-${bob.userId}`, "failed-send-da");

    // Back online, the same key sends it.
    await composer.sendKeys(ENTER);
    await eventually(async () => (await atServer()).includes("tabt under udfaldet"), "the message sent again");
    await eventually(async () => (await field(driver, TEXTS.da.field)).getAttribute("value").then((v) => v === ""), "the field emptied");
  });

  it("keeps the text of a group message refused while the socket is down", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    await (await shown(driver, `//button[contains(., 'Gus')][not(contains(., 'Aktive gruppechats'))]`, 20000)).click();
    await switchToLabel(driver, groupLabel);
    await waitForLoad(driver);
    const groupField = await field(driver, TEXTS.da.field);

    await groupField.sendKeys("gruppen uden forbindelse");
    await outage(async () => {
      // The main window's socket closes as the server goes.
      await new Promise((r) => setTimeout(r, 200));
      await groupField.sendKeys(ENTER);
      await showsText(driver, TEXTS.da.notConnected, 1000);
    });
    await eventually(async () => (await groupField.getAttribute("value")) === "gruppen uden forbindelse", "the text back in the composer");
    await bringToFront(driver, groupLabel);
    await shootAttached(driver, groupLabel, "failed-send-group");
    await closeCurrentWindow(driver);
  });

  it("a redirect on a send reaches no other host and is told as a fault of the server", async () => {
    const { driver } = app;
    await chooseLanguage(driver, "da", "en", `chat-${bob.userId}`);

    proxy.replace("/messages", { status: 307, body: "", headers: { Location: `${elsewhere.base}/messages` } });
    try {
      await sendMessage(driver, "for Bob only");
      await showsText(driver, TEXTS.en.serverFault);
      assert.deepEqual((await messageRows(driver)).at(-1), { body: "for Bob only", mark: TEXTS.en.failed });
      assert.equal(await (await field(driver, TEXTS.en.field)).getAttribute("value"), "for Bob only");
    } finally {
      proxy.replace("/messages", null);
    }
    await shootAttached(driver, `chat-${bob.userId}`, "failed-send-redirect");
    assert.deepEqual(elsewhere.requests, []);
    assert.ok(!(await atServer()).includes("for Bob only"));
  });
});
