// Every message reaches the user: what a buddy sent while the program was closed, or while the server
// restarted with the conversation open, is shown once and in order, without a click.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp, makeProfile, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { button, closeCurrentWindow, conversationText, eventually, lit, messageLines, openConversation, shown, signIn } from "../lib/chat-ui.mjs";
import { SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";

const numbered = (prefix, from, to, width = 2) =>
  Array.from({ length: to - from + 1 }, (_, i) => `${prefix} ${String(from + i).padStart(width, "0")}`);

/** Kills olva-server and starts it again on the same data, well within a second. */
async function restartQuickly(server) {
  await server.signal("SIGKILL");
  await server.restart();
}

/** Presses "Load earlier messages" until the window offers no more. */
/** What differs between the lines shown and those expected, for a failure to name. */
function difference(lines, bodies) {
  const missing = bodies.filter((b) => !lines.includes(b));
  const twice = lines.filter((b, i) => lines.indexOf(b) !== i);
  const apart = lines.findIndex((b, i) => b !== bodies[i]);
  const order = apart < 0 ? "" : `; first out of place at ${apart}: ${JSON.stringify(lines.slice(Math.max(0, apart - 2), apart + 3))}`;
  return `${lines.length} shown; missing ${JSON.stringify(missing.slice(0, 5))} (${missing.length}); twice ${JSON.stringify(twice.slice(0, 5))}${order}`;
}

/**
 * Clicks "Load earlier" whenever it is offered until the lines of `prefix` are exactly `bodies` and the
 * button is gone: a page that is still on its way (a catch-up after the socket opened again) may offer
 * the button again after it was gone for a moment.
 */
async function loadAllEarlier(driver, prefix, bodies) {
  const idle = By.xpath(button("Load earlier messages"));
  const busy = By.xpath(button("Loading earlier messages…"));
  let seen = "nothing yet";
  await eventually(async () => {
    const [more] = await driver.findElements(idle);
    if (more) {
      await more.click().catch(() => {});
      return false;
    }
    if ((await driver.findElements(busy)).length > 0) return false;
    const lines = (await messageLines(driver)).map((l) => l.body).filter((b) => b.startsWith(prefix));
    if (JSON.stringify(lines) === JSON.stringify(bodies)) return true;
    seen = difference(lines, bodies);
    return false;
  }, `"Load earlier" to go with ${bodies.length} lines of "${prefix}" shown once each, in order`, 240000).catch((e) => {
    throw new Error(`${e.message}: ${seen}`);
  });
}

describe("a conversation without holes", () => {
  let server, ann, bob, app;
  const bobSays = async (bodies) => {
    for (const body of bodies) await server.call("POST", "/messages", { toUserId: ann.userId, body, attachments: [] }, bob.token);
  };
  /** Waits until the open conversation window shows exactly these of its lines whose body starts with `prefix`, in this order. */
  const expectLines = (prefix, bodies) => {
    let seen = "nothing yet";
    return eventually(async () => {
      const lines = (await messageLines(app.driver)).map((l) => l.body).filter((b) => b.startsWith(prefix));
      if (JSON.stringify(lines) === JSON.stringify(bodies)) return lines;
      seen = difference(lines, bodies);
      return false;
    }, `the window to show ${bodies.length} lines of "${prefix}" once each, in order`, 30000).catch((e) => {
      throw new Error(`${e.message}: ${seen}`);
    });
  };

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  it("shows what arrived while the program was closed", { timeout: SCENARIO_TIMEOUT_MS }, async () => {
    const profile = makeProfile("no-holes");
    app = await launchApp({ profile });
    await signIn(app, ann);
    await openConversation(app, bob);
    const first = numbered("closed", 1, 10);
    await bobSays(first);
    await expectLines("closed", first);
    await app.quit();

    await bobSays(numbered("closed", 11, 30));
    app = await launchApp({ profile });
    await switchToLabel(app.driver, "main");
    await shown(app.driver, button("Start group chat"), 20000);
    await openConversation(app, bob);
    await expectLines("closed", numbered("closed", 1, 30));
  });

  it("shows what was posted while the server restarted with the window open", { timeout: SCENARIO_TIMEOUT_MS }, async () => {
    await bobSays(["restart before"]);
    await expectLines("restart", ["restart before"]);
    await server.signal("SIGKILL");
    await server.restart();
    // Before the socket's next attempt: the program never gets these as frames.
    await bobSays(["restart 1", "restart 2"]);
    await expectLines("restart", ["restart before", "restart 1", "restart 2"]);
    // Nothing more follows later.
    await new Promise((r) => setTimeout(r, 2000));
    await expectLines("restart", ["restart before", "restart 1", "restart 2"]);
  });

  // Over a thousand messages, beyond what one catch-up fetches: whatever happens to the window while
  // it catches up, "Load earlier" reaches every message the server holds.
  const longAbsences = [
    // The socket opens again and the open window catches up once more, finding nothing new.
    { what: "the server restarts while the window catches up", away: 1100, disturb: () => restartQuickly(server) },
    {
      what: "the window is closed and opened again",
      away: 1300,
      async disturb() {
        await closeCurrentWindow(app.driver);
        await openConversation(app, bob);
      },
    },
  ];
  for (const [n, { what, away: count, disturb }] of longAbsences.entries()) {
    it(`shows all of a long absence once, in order, though ${what}`, { timeout: SCENARIO_TIMEOUT_MS }, async () => {
      await app?.quit();
      const profile = makeProfile(`no-holes-long-${n}`);
      const prefix = `long${n}`;
      app = await launchApp({ profile });
      await signIn(app, ann);
      await openConversation(app, bob);
      const seen = numbered(prefix, 1, 10, 4);
      await bobSays(seen);
      await expectLines(prefix, seen);
      await app.quit();

      const away = numbered(prefix, 11, 10 + count, 4);
      await bobSays(away);
      app = await launchApp({ profile });
      await switchToLabel(app.driver, "main");
      await shown(app.driver, button("Start group chat"), 20000);
      await openConversation(app, bob);
      await eventually(async () => (await conversationText(app.driver)).includes(away.at(-1)), "the newest message");
      await disturb();
      await new Promise((r) => setTimeout(r, 3000));
      await loadAllEarlier(app.driver, prefix, [...seen, ...away]);
    });
  }
});

describe("a group window without holes", () => {
  let server, ann, bob, cid, app, bobs, sessionId, label;
  const profile = makeProfile("no-holes-group");
  const say = (body) => bobs.send("GROUP_MSG_SEND", { sessionId, body, clientMsgId: `e2e-${body}`, attachments: [] });
  /** The window's lines that start with `prefix` and a digit, in the order shown. */
  const groupLines = async (prefix) => {
    const pattern = new RegExp(`^${prefix} \\d`);
    return (await conversationText(app.driver)).split("\n").map((l) => l.trim()).filter((l) => pattern.test(l));
  };
  const expectGroupLines = (prefix, bodies, timeoutMs = 30000) => {
    let seen = "nothing yet";
    return eventually(async () => {
      const lines = await groupLines(prefix);
      if (JSON.stringify(lines) === JSON.stringify(bodies)) return true;
      seen = difference(lines, bodies);
      return false;
    }, `the group window to show ${bodies.length} lines of "${prefix}" once each, in order`, timeoutMs).catch((e) => {
      throw new Error(`${e.message}: ${seen}`);
    });
  };
  async function openGroupWindow() {
    await switchToLabel(app.driver, "main");
    await (await shown(app.driver, `//button[contains(., ${lit("Bob")}) and contains(., ${lit("Cid")})][not(contains(., 'Active Group Chats'))]`, 20000)).click();
    await switchToLabel(app.driver, label);
    await waitForLoad(app.driver);
    await shown(app.driver, "//textarea[@placeholder='Type a message…']");
  }

  before(async () => {
    server = await startServer();
    [ann, bob, cid] = [await server.account("Ann"), await server.account("Bob"), await server.account("Cid")];
    await server.befriend(bob, ann);
    await server.befriend(bob, cid);
  });
  after(async () => {
    bobs?.close();
    await app?.quit();
    await server?.stop();
  });

  it("shows what was posted while the server restarted with the group window open", { timeout: SCENARIO_TIMEOUT_MS }, async () => {
    app = await launchApp({ profile });
    await signIn(app, ann);
    // Ann's program is online, so that the invitation reaches it.
    await eventually(async () => (await server.frames(ann.userId)).received.some((f) => f.type === "HELLO"), "Ann's greeting");
    bobs = await server.socket(bob);
    const created = bobs.next("GROUP_SESSION_CREATED");
    bobs.send("CREATE_GROUP_SESSION", { inviteUserIds: [ann.userId, cid.userId] });
    ({ sessionId } = await created);
    label = `group-${sessionId}`;
    await openGroupWindow();

    say("group 0");
    await expectGroupLines("group", ["group 0"]);
    bobs.close();
    await restartQuickly(server);
    // Before the main window's socket is back: the program never gets these as frames.
    bobs = await server.socket(bob);
    for (const body of ["group 1", "group 2", "group 3"]) say(body);
    const expected = ["group 0", "group 1", "group 2", "group 3"];
    await expectGroupLines("group", expected);
    await new Promise((r) => setTimeout(r, 2000));
    await expectGroupLines("group", expected);
  });

  // Steady traffic while the window comes back: the live lines of a second reach it before the
  // history page that holds that second's earlier lines.
  const comebacks = [
    {
      what: "the group window is opened again",
      async disturb() {
        await closeCurrentWindow(app.driver);
        await openGroupWindow();
      },
    },
    {
      what: "the program is started again",
      async disturb() {
        await app.quit();
        app = await launchApp({ profile });
        await openGroupWindow();
      },
    },
  ];
  for (const [n, { what, disturb }] of comebacks.entries()) {
    it(`keeps the server's order within a second when ${what} during steady traffic`, { timeout: SCENARIO_TIMEOUT_MS }, async () => {
      const prefix = `steady${n}`;
      const posted = [];
      let talking = true;
      const talk = (async () => {
        while (talking) {
          // A few at once, so that every second holds several.
          for (let i = 0; i < 5; i++) {
            const body = `${prefix} ${String(posted.length).padStart(4, "0")}`;
            posted.push(body);
            say(body);
          }
          await new Promise((r) => setTimeout(r, 100));
        }
      })();
      await new Promise((r) => setTimeout(r, 1500));
      await disturb();
      await new Promise((r) => setTimeout(r, 1500));
      talking = false;
      await talk;
      const history = await server.call("GET", `/group-messages/history?sessionId=${encodeURIComponent(sessionId)}&limit=1000`, undefined, bob.token);
      const order = history.messages.map((m) => m.body).filter((b) => b.startsWith(`${prefix} `));
      assert.equal(order.at(-1), posted.at(-1));
      // The window holds the newest page and what came live: those of the server's lines, in its order.
      let seen = "nothing yet";
      await eventually(async () => {
        const lines = await groupLines(prefix);
        const expected = order.filter((b) => lines.includes(b));
        if (lines.at(-1) === order.at(-1) && JSON.stringify(lines) === JSON.stringify(expected)) return true;
        seen = difference(lines, expected);
        return false;
      }, `the group window to show the newest lines of "${prefix}" in the server's order`, 30000).catch((e) => {
        throw new Error(`${e.message}: ${seen}`);
      });
    });
  }
});
