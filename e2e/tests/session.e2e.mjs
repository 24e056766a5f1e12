// The session in the real program: first run, registration with an invite code, the socket's greeting,
// the close that says goodbye and quits, and the next start on the same profile.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { after, before, describe, it } from "node:test";
import { launchApp, makeProfile, programRunning, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import {
  appFolder,
  byPlaceholder,
  byText,
  byTitle,
  click,
  eventually,
  find,
  readSettings,
  register,
  requestClose,
  shoot,
  signInTitle,
  type,
  waitForSignedIn,
  SCENARIO_TIMEOUT_MS,
} from "../lib/main-ui.mjs";

const kinds = (frames) => frames.map((f) => f.type);

describe("session", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server;
  let app;
  const profile = makeProfile("session");
  const user = { email: "ada@example.test", password: "analytical engine", displayName: "Ada" };
  let me;
  let token;

  before(async () => {
    server = await startServer();
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  it("shows the sign-in screen on a first run and creates the settings file", async () => {
    app = await launchApp({ profile });
    const { driver } = app;
    await waitForLoad(driver);
    assert.equal(await signInTitle(driver), "Log in");
    await find(driver, byText("button", "Have an invite?"));
    assert.equal((await driver.findElements(byText("button", "Forget me"))).length, 0);
    await eventually(() => fs.existsSync(path.join(appFolder(profile), "settings.json")), { what: "the settings file on disk" });
    assert.equal(readSettings(profile).presence.defaultStatus, "auto");
    await shoot(driver, "sign-in");
  });

  it("registers with an invite code and greets the server over the socket", async () => {
    const { driver } = app;
    await register(driver, { ...user, inviteCode: server.invite() });
    await waitForSignedIn(driver, user.displayName);
    token = await driver.executeScript("return localStorage.getItem('im_token')");
    assert.ok(token, "the token is kept in local storage");
    me = await server.call("GET", "/me", undefined, token);
    const received = await eventually(
      async () => {
        const { received } = await server.frames(me.userId);
        return kinds(received).includes("PRESENCE_REPORT") && received;
      },
      { what: "HELLO and PRESENCE_REPORT at the server" },
    );
    // The server logs a HELLO under this user only once its token checked out (and never logs the token).
    assert.deepEqual(kinds(received).slice(0, 2), ["HELLO", "PRESENCE_REPORT"]);
    assert.deepEqual(received[0].data, { token: "[redacted]", device: "desktop", client: "velmo-main" });
    assert.equal(received[1].data.state, "online");
  });

  it("writes a profile change into the settings file", async () => {
    const { driver } = app;
    await click(driver, byTitle("Click to edit now playing"));
    await type(driver, byPlaceholder("Set now playing…"), "Moonlight Sonata");
    await driver.actions().sendKeys(Key.ENTER).perform();
    await eventually(() => readSettings(profile).profile?.nowPlayingText === "Moonlight Sonata", {
      what: "nowPlayingText in settings.json",
    });
    const { received } = await server.frames(me.userId);
    assert.ok(received.some((f) => f.type === "PRESENCE_REPORT" && f.data.nowPlaying === "Moonlight Sonata"));
  });

  it("sends GOODBYE when the main window closes, and the program exits", async () => {
    const { driver } = app;
    await requestClose(driver);
    await eventually(async () => !(await programRunning(app)), { timeoutMs: 10000, what: "the program's exit" });
    const { received } = await server.frames(me.userId);
    assert.equal(received.at(-1).type, "GOODBYE");
    await app.quit();
    app = null;
  });

  it("starts again on the same profile straight into the signed-in window", async () => {
    await server.call("DELETE", `/__test/frames?userId=${me.userId}`);
    app = await launchApp({ profile });
    const { driver } = app;
    await waitForLoad(driver);
    // Nothing of the sign-in screen is ever drawn: the stored token decides at the first render.
    assert.equal((await driver.findElements(byPlaceholder("Email"))).length, 0);
    await waitForSignedIn(driver, user.displayName);
    await find(driver, byText("div", "♫ Moonlight Sonata"));
    const { received } = await eventually(
      async () => {
        const frames = await server.frames(me.userId);
        return frames.received.length >= 2 && frames;
      },
      { what: "the second start's greeting" },
    );
    assert.deepEqual(kinds(received).slice(0, 2), ["HELLO", "PRESENCE_REPORT"]);
    assert.equal(await driver.executeScript("return localStorage.getItem('im_token')"), token);
  });
});
