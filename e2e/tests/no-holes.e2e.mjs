// Every message reaches the user: what a buddy sent while the program was closed, or while the server
// restarted with the conversation open, is shown once and in order, without a click.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, makeProfile, switchToLabel } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { button, eventually, messageLines, openConversation, shown, signIn } from "../lib/chat-ui.mjs";
import { SCENARIO_TIMEOUT_MS } from "../lib/main-ui.mjs";

const numbered = (prefix, from, to) => Array.from({ length: to - from + 1 }, (_, i) => `${prefix} ${String(from + i).padStart(2, "0")}`);

describe("a conversation without holes", () => {
  let server, ann, bob, app;
  const bobSays = async (bodies) => {
    for (const body of bodies) await server.call("POST", "/messages", { toUserId: ann.userId, body, attachments: [] }, bob.token);
  };
  /** Waits until the open conversation window shows exactly these of its lines whose body starts with `prefix`, in this order. */
  const expectLines = (prefix, bodies) =>
    eventually(async () => {
      const lines = (await messageLines(app.driver)).map((l) => l.body).filter((b) => b.startsWith(prefix));
      return JSON.stringify(lines) === JSON.stringify(bodies) ? lines : false;
    }, `the window to show ${bodies.length} lines of "${prefix}" once each, in order`, 30000);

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
});
