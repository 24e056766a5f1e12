// What the user sends has one row and a true state, in the real program against olva-server behind a
// proxy: a send whose own connection is cut after the server stored it is shown once and sent, and
// Enter on what the composer holds makes no second copy; a send still waiting when the program is
// closed is settled at the next start, and shown failed with its text when the server never got it.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, makeProfile, programRunning, switchToLabel } from "../lib/app.mjs";
import { closeCurrentWindow, eventually, lit, messageRows, openConversation, sendMessage, shown, signIn } from "../lib/chat-ui.mjs";
import { shootAttached, startFaultyProxy, storedHistory } from "../lib/faults.mjs";
import { SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";
import { freePort } from "../lib/ports.mjs";
import { PAGE_HTTP_BASE, startServer } from "../lib/server.mjs";

const ENTER = "\uE007";

const composer = (driver) => shown(driver, `//textarea[@placeholder=${lit("Type a message…")}]`);

describe("what the user sends, whatever the network does", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server;
  let proxy;
  let app;
  let ada;
  let bob;
  const profile = makeProfile("sends-truth");

  before(async () => {
    server = await startServer({ base: `http://127.0.0.1:${await freePort()}` });
    proxy = await startFaultyProxy({ listen: PAGE_HTTP_BASE, target: server.base });
    [ada, bob] = [await server.account("Ada"), await server.account("Bob")];
    await server.befriend(ada, bob);
    app = await launchApp({ profile });
    await signIn(app, ada);
  });
  after(async () => {
    await app?.quit();
    await proxy?.stop();
    await server?.stop();
  });

  const atServer = async () =>
    (await server.call("GET", `/messages/history?buddyId=${bob.userId}`, undefined, ada.token)).messages.map((m) => m.body);

  it("a send whose own connection is cut after the server stored it: one row, sent, and Enter leaves one copy", async () => {
    const { driver } = app;
    await openConversation(app, bob);
    proxy.fault("/messages", "replyLost");
    try {
      await sendMessage(driver, "cut after storing");
      await eventually(async () => {
        const shownRows = await messageRows(driver);
        return shownRows.length === 1 && shownRows[0].mark === null;
      }, "the row settled as sent");
    } finally {
      proxy.fault("/messages", null);
    }
    assert.deepEqual(await messageRows(driver), [{ body: "cut after storing", mark: null }]);
    const field = await composer(driver);
    assert.equal(await field.getAttribute("value"), "");
    await field.sendKeys(ENTER);
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(await atServer(), ["cut after storing"]);
    assert.deepEqual(await messageRows(driver), [{ body: "cut after storing", mark: null }]);
    assert.deepEqual(storedHistory(profile.appData, ada.userId, bob.userId).map((e) => e.body), ["cut after storing"]);
    await shootAttached(driver, `chat-${bob.userId}`, "sends-cut-reply");
  });

  it("a send waiting when the main window closes is shown failed with its text at the next start", async () => {
    let { driver } = app;
    await switchToLabel(driver, `chat-${bob.userId}`);
    proxy.fault("/messages", "silent");
    await sendMessage(driver, "waiting at quit");
    await eventually(async () => (await messageRows(driver)).at(-1)?.mark === "Sending…", "the waiting row's mark");
    await shootAttached(driver, `chat-${bob.userId}`, "sends-waiting");
    await new Promise((r) => setTimeout(r, 2000));
    await switchToLabel(driver, "main");
    await closeCurrentWindow(driver).catch(() => {});
    await eventually(() => !programRunning(app), "the program to end", 20000);
    await app.quit();
    proxy.fault("/messages", null);
    assert.deepEqual(await atServer(), ["cut after storing"]);

    app = await launchApp({ profile });
    driver = app.driver;
    await switchToLabel(driver, "main");
    await shown(driver, `//button[contains(., ${lit(bob.displayName)})]`, 20000);
    await openConversation(app, bob);
    await eventually(async () => (await messageRows(driver)).length === 2, "both rows");
    assert.deepEqual(await messageRows(driver), [
      { body: "cut after storing", mark: null },
      { body: "waiting at quit", mark: "Send failed" },
    ]);
    const field = await composer(driver);
    assert.equal(await field.getAttribute("value"), "waiting at quit");
    await shootAttached(driver, `chat-${bob.userId}`, "sends-failed-after-restart");

    // Sending it again is one key, and adds one row and one copy.
    await switchToLabel(driver, `chat-${bob.userId}`);
    await (await composer(driver)).sendKeys(ENTER);
    await eventually(async () => (await atServer()).includes("waiting at quit"), "the message sent again");
    await eventually(async () => (await messageRows(driver)).at(-1)?.mark === null, "the new row sent");
    assert.deepEqual(await atServer(), ["cut after storing", "waiting at quit"]);
    assert.deepEqual(await messageRows(driver), [
      { body: "cut after storing", mark: null },
      { body: "waiting at quit", mark: "Send failed" },
      { body: "waiting at quit", mark: null },
    ]);
  });
});
