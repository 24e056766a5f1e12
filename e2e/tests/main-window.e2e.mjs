// The main window opens the other windows: one conversation window per buddy and the start-group
// window, each made once and focused when asked for again, and all of them gone with the main window.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, programRunning, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { buddyRow, byTitle, click, eventually, focusLabel, requestClose, signIn, waitForRow, waitForSignedIn, windowQuery, SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";

describe("main window and its windows", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server;
  let app;
  let ada;
  let bob;

  before(async () => {
    server = await startServer();
    [ada, bob] = [await server.account("Ada"), await server.account("Bob")];
    await server.befriend(ada, bob);
    app = await launchApp();
    await waitForLoad(app.driver);
    await signIn(app.driver, ada);
    await waitForSignedIn(app.driver, ada.displayName);
    await waitForRow(app.driver, bob.displayName, { label: "Offline" });
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  // Opens a window from the main window's control, then asks for it again while the main window has the focus.
  async function openTwice(label, locator) {
    const { driver } = app;
    await switchToLabel(driver, "main");
    const before = (await driver.getAllWindowHandles()).length;
    await click(driver, locator);
    await eventually(async () => (await driver.getAllWindowHandles()).length === before + 1, { what: `the window ${label}` });
    await switchToLabel(driver, label);
    await waitForLoad(driver);
    const shape = { ...(await driver.manage().window().getRect()), url: await driver.getCurrentUrl() };

    await focusLabel(driver, "main");
    assert.equal(await windowQuery(driver, "is_focused", label), false);
    await click(driver, locator);
    await eventually(() => windowQuery(driver, "is_focused", label), { what: `the focus on ${label}` });
    assert.equal((await driver.getAllWindowHandles()).length, before + 1, "a second window was made");
    return { ...shape, title: await windowQuery(driver, "title", label) };
  }

  it("opens a buddy's conversation window once and focuses it when asked again", async () => {
    const chat = await openTwice(`chat-${bob.userId}`, buddyRow(bob.displayName));
    assert.equal(chat.title, "Chat – Bob");
    assert.deepEqual([chat.width, chat.height], [420, 520]);
    const query = `buddy=${encodeURIComponent(bob.imId)}&name=Bob&uid=${bob.userId}&myName=Ada`;
    assert.equal(chat.url, `olva://localhost/chat?${query}`);
  });

  it("opens the start-group window once, no smaller than its minimum", async () => {
    const start = await openTwice("start-group-chat", byTitle("Start group chat"));
    assert.equal(start.title, "Start Group Chat");
    assert.deepEqual([start.width, start.height], [450, 600]);
    assert.equal(start.url, "olva://localhost/start-group-chat");
    const { driver } = app;
    await switchToLabel(driver, "start-group-chat");
    await driver.manage().window().setRect({ width: 200, height: 200 });
    const shrunk = await driver.manage().window().getRect();
    assert.deepEqual([shrunk.width, shrunk.height], [360, 400]);
  });

  it("quits with every window when the main window closes", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    assert.equal((await driver.getAllWindowHandles()).length, 3);
    await requestClose(driver);
    await eventually(async () => !(await programRunning(app)), { timeoutMs: 10000, what: "the program's exit" });
  });
});
