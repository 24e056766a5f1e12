// A reader scrolled up in a long conversation or group keeps the line being read where it is on screen
// while new messages arrive, in the real windows.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import { eventually, lit, openConversation, shown, signIn, waitForLine } from "../lib/chat-ui.mjs";

const LINES = 150;
// Far enough below the first drawn line that putting it at the top draws no earlier lines.
const READ = 80;
const body = (n) => `reading line #${n}#`;
// The main window handles a group's frames one by one (history, unread mark, sound): 150 take a while.
const ARRIVAL_MS = 60000;
// Longer than any scroll or layout the window could still be making.
const settle = () => new Promise((r) => setTimeout(r, 800));

// Runs in the page: scrolls the list so that the row holding `needle` is at its top.
function scrollRowToTop(listSelector, needle) {
  const list = document.querySelector(listSelector);
  const row = [...list.querySelectorAll("[data-testid=chat-message], [data-testid=message]")].find((r) => r.textContent.includes(needle));
  list.scrollTop += row.getBoundingClientRect().top - list.getBoundingClientRect().top;
}

// Runs in the page: where the row holding `needle` lies against the list's top, and the list's scroll.
function rowPlace(listSelector, needle) {
  const list = document.querySelector(listSelector);
  const row = [...list.querySelectorAll("[data-testid=chat-message], [data-testid=message]")].find((r) => r.textContent.includes(needle));
  return { fromTop: row ? Math.round(row.getBoundingClientRect().top - list.getBoundingClientRect().top) : null, scrollTop: list.scrollTop };
}

/** Puts line READ at the top of the list, has `deliver` bring five more lines, and checks it stayed. */
async function readerStays(driver, listSelector, deliver) {
  const needle = body(READ);
  await settle(); // the last arrivals laid out: the scroll below is the reader's alone
  await driver.executeScript(`(${scrollRowToTop})(arguments[0], arguments[1])`, listSelector, needle);
  await settle();
  const before = await driver.executeScript(`return (${rowPlace})(arguments[0], arguments[1])`, listSelector, needle);
  assert.ok(Math.abs(before.fromTop) <= 1, `line ${READ} is not at the top: ${JSON.stringify(before)}`);

  await deliver([1, 2, 3, 4, 5].map((i) => LINES + i));
  await waitForLine(driver, body(LINES + 5), { timeoutMs: ARRIVAL_MS });
  await settle();
  const after = await driver.executeScript(`return (${rowPlace})(arguments[0], arguments[1])`, listSelector, needle);
  assert.deepEqual(after, before, "new messages moved the line being read");
}

describe("a reader scrolled up", () => {
  let server, ann, bob, app, group;

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    await server.befriend(ann, bob);
    // Made before the sign-in, whose list of groups then holds it.
    group = await server.call("POST", "/__test/group-session", { creatorId: ann.userId, names: ["Cid"] });
    app = await launchApp();
    await signIn(app, ann);
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  it("in a conversation keeps the line being read in place while messages arrive", async () => {
    const send = async (numbers) => {
      for (const n of numbers) await server.call("POST", "/messages", { toUserId: ann.userId, body: body(n), attachments: [] }, bob.token);
    };
    await openConversation(app, bob);
    await send(Array.from({ length: LINES }, (_, i) => i + 1));
    await waitForLine(app.driver, body(LINES), { timeoutMs: ARRIVAL_MS });
    await readerStays(app.driver, "[data-testid=chat-message-list]", send);
  });

  it("in a group keeps the line being read in place while messages arrive", async () => {
    const { sessionId, userIds } = group;
    const now = Math.floor(Date.now() / 1000);
    const send = (numbers) =>
      server.call("POST", "/__test/send-frames", {
        userId: ann.userId,
        frames: numbers.map((n) => ({
          type: "GROUP_MSG_RECV",
          data: { sessionId, msgId: `g${n}`, fromUserId: userIds[0], fromName: "Cid", body: body(n), tsUnix: now + n },
        })),
      });
    const d = app.driver;
    await switchToLabel(d, "main");
    await (await shown(d, `//button[contains(., 'Cid')][not(contains(., 'Active Group Chats'))]`, 20000)).click();
    await switchToLabel(d, `group-${sessionId}`);
    await waitForLoad(d);
    await shown(d, `//textarea[@placeholder=${lit("Type a message…")}]`);
    await send(Array.from({ length: LINES }, (_, i) => i + 1));
    await waitForLine(d, body(LINES), { timeoutMs: ARRIVAL_MS });
    await eventually(async () => (await d.executeScript("return document.querySelectorAll('[role=log] [data-testid=message]').length")) === 100, "the newest lines drawn");
    await readerStays(d, "[role=log]", send);
  });
});
