// A server that answers wrongly: the real olva-server behind a proxy that replaces some REST replies.
// A buddy list of the wrong type gives the failed refresh's banner and leaves the window working; a
// start-up refresh that fails so signs the user out, and the sign-in screen says why. A socket whose
// upgrade is never answered is given up and tried again, and ends the session as an unreachable server does.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { eventually, openConversation, sendMessage, signIn as signInAndWait, waitForLine } from "../lib/chat-ui.mjs";
import { startFaultyProxy } from "../lib/faults.mjs";
import { buddyRows, find, shoot, signIn, waitForRow, SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";
import { freePort } from "../lib/ports.mjs";
import { PAGE_HTTP_BASE, startServer } from "../lib/server.mjs";
import { By } from "selenium-webdriver";

const FAILED_REFRESH = "Something went wrong while trying to fetch the buddy list. Try again.";

describe("a server whose replies are of the wrong type", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server;
  let proxy;
  let app;
  let ada;
  let bob;
  let cid;

  before(async () => {
    server = await startServer({ base: `http://127.0.0.1:${await freePort()}` });
    proxy = await startFaultyProxy({ listen: PAGE_HTTP_BASE, target: server.base });
    [ada, bob, cid] = [await server.account("Ada"), await server.account("Bob"), await server.account("Cid")];
    await server.befriend(ada, bob);
    app = await launchApp();
    await waitForLoad(app.driver);
  });
  after(async () => {
    await app?.quit();
    await proxy?.stop();
    await server?.stop();
  });

  const alertText = async () => {
    const alerts = await app.driver.findElements(By.css("[role=alert]"));
    return alerts.length ? (await alerts[0].getText()).trim() : "";
  };

  it("a socket that never opens is tried again, and after the third attempt the sign-in screen shows", async () => {
    proxy.holdSockets(true);
    await signIn(app.driver, ada);
    await waitForRow(app.driver, bob.displayName, { label: "Offline" });
    const shownAt = Date.now();
    // Three attempts of 15 s each with the back-off of 500 and 1000 ms between them.
    await find(app.driver, By.xpath("//button[@type='submit' and normalize-space(.)='Log in']"), 90000);
    const after = Date.now() - shownAt;
    assert.equal(proxy.upgrades, 3, "three attempts");
    assert.ok(after > 25000, `signed out only after the attempts had their time (${after} ms)`);
    assert.equal(await alertText(), "", "signed out without a reason, as with an unreachable server");
    await shoot(app.driver, "faulty-server-socket-never-opens");
    proxy.holdSockets(false);
  });

  it("a start-up buddy list that is not a list signs out, and the sign-in screen says why", async () => {
    proxy.replace("/buddies", { body: "42" });
    await signIn(app.driver, ada);
    await eventually(async () => (await alertText()) === FAILED_REFRESH, "the sign-in screen's reason");
    await find(app.driver, By.xpath("//button[@type='submit' and normalize-space(.)='Log in']"));
    await shoot(app.driver, "faulty-server-signed-out");
  });

  it("a buddy list of the wrong type in a later refresh gives the banner, and the window keeps working", async () => {
    proxy.replace("/buddies", null);
    await signInAndWait(app, ada);
    await waitForRow(app.driver, bob.displayName, { label: "Offline" });
    // Connected: the frame that starts the refresh below must find the socket open.
    await eventually(async () => (await server.frames(ada.userId)).received.some((f) => f.type === "HELLO"), "Ada's socket");

    proxy.replace("/buddies", { body: JSON.stringify({ buddies: [{ userId: bob.userId, displayName: { first: "Bob" } }] }) });
    // Cid's request makes the server push BUDDY_ADDED, and the main window refreshes its lists.
    await server.call("POST", "/buddies/request", { imId: ada.imId }, cid.token);
    await eventually(async () => (await alertText()) === FAILED_REFRESH, "the failed refresh's banner");
    assert.deepEqual((await buddyRows(app.driver)).map((r) => r.name), [bob.displayName], "the list as it was");
    await shoot(app.driver, "faulty-server-banner");

    // The window still works: a conversation opens and its message reaches the buddy.
    await openConversation(app, bob);
    await sendMessage(app.driver, "sent past a faulty list");
    await waitForLine(app.driver, "sent past a faulty list");
    await eventually(async () => {
      const page = await server.call("GET", `/messages/history?buddyId=${ada.userId}`, undefined, bob.token);
      return page.messages.some((m) => m.body === "sent past a faulty list");
    }, "the message at the server");

    // Readable entries of a list are used and the others skipped.
    await switchToLabel(app.driver, "main");
    proxy.replace("/buddies", {
      body: JSON.stringify([null, 7, { userId: "x" }, { userId: bob.userId, imId: bob.imId, displayName: 12345 }]),
    });
    // Ada accepts Cid (elsewhere): BUDDY_ADDED again, and another refresh.
    await server.call("POST", "/buddies/accept", { fromUserId: cid.userId }, ada.token);
    await waitForRow(app.driver, "12345", {}, 30000);
    assert.equal(await alertText(), "");
  });
});
