// The shell starts the page: the main window, the custom scheme, routing fallbacks, and commands.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { inPage, launchApp, screenshot, waitForLoad } from "../lib/app.mjs";

// Every page starts a silent audio element at load. The engine can deadlock its web process when a
// page is torn down while that element's media pipeline is still starting, so a page is left alone
// for a moment before the next navigation.
const audioSettled = () => new Promise((r) => setTimeout(r, 1000));

const invoke = (cmd, args) => window[Symbol.for("velmo.ipc")].invoke(cmd, args);

describe("foundation", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitForLoad(app.driver);
  });
  after(async () => app?.quit());

  it("opens the main window titled OLVA at 280 x 520 and no narrower than 275", async () => {
    const { driver } = app;
    assert.equal(await driver.getTitle(), "client"); // the document's; the window's own comes from the configuration
    const title = await inPage(driver, invoke, "plugin:window|title", {});
    assert.deepEqual(title, { ok: true, value: "OLVA" });
    const rect = await driver.manage().window().getRect();
    assert.equal(rect.width, 280);
    assert.equal(rect.height, 520);
    await new Promise((r) => setTimeout(r, 500)); // let the page paint before the screenshot
    await screenshot(driver, "main-window");
    await driver.manage().window().setRect({ width: 200, height: 520 });
    assert.equal((await driver.manage().window().getRect()).width, 275);
    await driver.manage().window().setRect({ width: 280, height: 520 });
  });

  it("serves the page from olva://localhost without a content-security policy", async () => {
    const { driver } = app;
    assert.match(await driver.getCurrentUrl(), /^olva:\/\/localhost\//);
    const header = await inPage(driver, async () => {
      const r = await fetch("/index.html");
      return [r.status, r.headers.get("content-type"), r.headers.get("content-security-policy")];
    });
    assert.deepEqual(header, { ok: true, value: [200, "text/html", null] });
  });

  it("answers the secondary windows' paths with the page document", async () => {
    const { driver } = app;
    for (const path of ["/chat?buddy=1", "/start-group-chat", "/group-chat?sessionId=x#y"]) {
      await driver.get(`olva://localhost${path}`);
      await waitForLoad(driver);
      const root = await driver.executeScript("return [document.title, !!document.getElementById('root'), location.pathname + location.search]");
      assert.equal(root[0], "client", path);
      assert.equal(root[1], true, path);
      await audioSettled();
    }
    await driver.get("olva://localhost/");
    await waitForLoad(driver);
  });

  it("rejects commands it does not know and links that are not http(s)", async () => {
    const { driver } = app;
    assert.deepEqual(await inPage(driver, invoke, "open_url", { url: "ftp://x" }), { ok: false, error: "Only http(s) URLs are allowed" });
    assert.deepEqual(await inPage(driver, invoke, "nope", {}), { ok: false, error: "Command nope not found" });
    assert.deepEqual(await inPage(driver, invoke, "Open_url", { url: "https://x" }), { ok: false, error: "Command Open_url not found" });
  });
});
