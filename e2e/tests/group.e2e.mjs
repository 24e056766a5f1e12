// Three real clients in one group through a real server: started from the start-group window, joined,
// messages in order in every window, a rename every window follows, and a member who leaves; and a
// group of 500 whose window stays usable.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp, screenshot, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import {
  bringToFront,
  button,
  conversationText,
  eventually,
  GROUP_FIELD,
  groupRow,
  occurrences,
  openGroup,
  sendMessage,
  shown,
  signIn,
  waitForLine,
  waitForWindowGone,
  windowSize,
} from "../lib/chat-ui.mjs";

const NEW_NAME = "Weekend plans";
const heading = () => document.querySelector("h1")?.textContent ?? null;
const overflow = () => {
  const page = document.scrollingElement;
  return { x: page.scrollWidth - page.clientWidth, y: page.scrollHeight - page.clientHeight };
};

describe("group of three clients", () => {
  let server, ann, bob, cid, apps, label;

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    bob = await server.account("Bob");
    cid = await server.account("Cid");
    await server.befriend(ann, bob);
    await server.befriend(ann, cid);
    apps = await Promise.all([launchApp(), launchApp(), launchApp()]);
    await Promise.all([signIn(apps[0], ann), signIn(apps[1], bob), signIn(apps[2], cid)]);
  });
  after(async () => {
    await Promise.all((apps ?? []).map((app) => app?.quit()));
    await server?.stop();
  });

  it("starts a group with two buddies from the start-group window", async () => {
    const a = apps[0].driver;
    await switchToLabel(a, "main");
    await (await shown(a, button("Start group chat"))).click();
    await switchToLabel(a, "start-group-chat");
    await waitForLoad(a);
    assert.deepEqual(await windowSize(a), { width: 450, height: 600 });
    const create = await shown(a, "//button[normalize-space(.)='Create']");
    await (await shown(a, "//label[contains(., 'Bob')]")).click();
    await shown(a, "//*[@role='status'][normalize-space(.)='Select at least 2 buddies for a group chat']");
    assert.equal(await create.isEnabled(), false);
    await (await shown(a, "//label[contains(., 'Cid')]")).click();
    await shown(a, "//*[@role='status'][normalize-space(.)='2 buddies selected']");
    await bringToFront(a, "start-group-chat");
    await screenshot(a, "group-start-selection");
    await create.click();
    await waitForWindowGone(a, "start-group-chat");

    await switchToLabel(a, "main");
    await shown(a, groupRow("Ann", "Bob", "Cid"), 20000);
    const sessions = await server.call("GET", "/group-sessions", undefined, ann.token);
    assert.equal(sessions.length, 1);
    label = `group-${sessions[0].id}`;
  });

  it("opens the group's window in all three clients", async () => {
    for (const app of apps) await openGroup(app, label, "Ann", "Bob", "Cid");
    assert.deepEqual(await windowSize(apps[0].driver), { width: 480, height: 600 });
    for (const { driver } of apps) {
      await shown(driver, "//h1/following-sibling::*[normalize-space(.)='3 active']"); // everyone has joined
      await eventually(async () => (await driver.findElements(By.css("[data-testid=gallery-tile]"))).length === 3, "three gallery tiles");
    }
  });

  it("shows every member's message once, in order, in every window", async () => {
    const bodies = ["one from Ann", "two from Bob", "three from Cid"];
    for (const [i, body] of bodies.entries()) {
      await switchToLabel(apps[i].driver, label);
      await sendMessage(apps[i].driver, body, GROUP_FIELD);
      for (const { driver } of apps) {
        await switchToLabel(driver, label);
        await waitForLine(driver, body);
      }
    }
    for (const { driver } of apps) {
      await switchToLabel(driver, label);
      const text = await conversationText(driver);
      const at = bodies.map((body) => text.indexOf(body));
      assert.deepEqual([...at].sort((x, y) => x - y), at, text);
      for (const body of bodies) assert.equal(occurrences(text, body), 1, text);
    }
    await bringToFront(apps[0].driver, label);
    await screenshot(apps[0].driver, "group-gallery-messages");
  });

  it("renames the group, and every window's title follows", async () => {
    const a = apps[0].driver;
    await bringToFront(a, label);
    await (await shown(a, button("More"))).click();
    await (await shown(a, "//*[@role='menuitem'][normalize-space(.)='Rename']")).click();
    const field = await shown(a, "//*[@role='dialog']//input[@placeholder='Enter new name']");
    await field.clear();
    await field.sendKeys(NEW_NAME);
    await screenshot(a, "group-rename-dialog");
    await (await shown(a, "//*[@role='dialog']//button[normalize-space(.)='Rename']")).click();
    for (const { driver } of apps) {
      await switchToLabel(driver, label);
      await eventually(async () => (await driver.executeScript(`return (${heading})()`)) === NEW_NAME, "the new title");
      await waitForLine(driver, `Ann renamed the chat to "${NEW_NAME}"`);
    }
    assert.equal((await a.findElements(By.xpath("//*[@role='dialog']"))).length, 0);
  });

  it("closes the window of a member who leaves, and the others see the left line", async () => {
    const c = apps[2].driver;
    await switchToLabel(c, label);
    await (await shown(c, button("More"))).click();
    await (await shown(c, "//*[@role='menuitem'][normalize-space(.)='Leave']")).click();
    await waitForWindowGone(c, label);
    for (const { driver } of apps.slice(0, 2)) {
      await switchToLabel(driver, label);
      await waitForLine(driver, "Cid left the group");
      await eventually(async () => (await driver.findElements(By.css("[data-testid=gallery-tile]"))).length === 2, "two gallery tiles");
    }
    await bringToFront(apps[1].driver, label);
    await screenshot(apps[1].driver, "group-system-lines");
  });

  it("fills the group window without scrolling it", async () => {
    const a = apps[0].driver;
    await switchToLabel(a, label);
    assert.deepEqual(await a.executeScript(`return (${overflow})()`), { x: 0, y: 0 });
  });

  it("fills the start-group window without scrolling it", async () => {
    const a = apps[0].driver;
    await switchToLabel(a, "main");
    await (await shown(a, button("Start group chat"))).click();
    await switchToLabel(a, "start-group-chat");
    const cancel = await shown(a, "//button[normalize-space(.)='Cancel']");
    const startGroup = await a.executeScript(`return (${overflow})()`);
    // Cancel closes the window before the click command has answered.
    await cancel.click().catch((e) => assert.equal(e.name, "NoSuchWindowError"));
    await waitForWindowGone(a, "start-group-chat");
    assert.deepEqual(startGroup, { x: 0, y: 0 });
  });
});

// Runs in the page: the boxes of the window's parts, and the viewport's height.
function layout() {
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom };
  };
  return {
    viewport: window.innerHeight,
    strip: box(document.querySelector("[data-testid=participant-strip]")),
    list: box(document.querySelector("[role=log]")),
    field: box(document.querySelector("textarea")),
    send: box([...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Send")),
    lastRow: box([...document.querySelectorAll("[data-testid=message]")].pop() ?? document.body),
  };
}

describe("group of 500 members", () => {
  let server, ann, app, label;

  before(async () => {
    server = await startServer();
    ann = await server.account("Ann");
    const names = Array.from({ length: 499 }, (_, i) => `Member ${i + 1}`);
    const { sessionId } = await server.call("POST", "/__test/group-session", { creatorId: ann.userId, names });
    label = `group-${sessionId}`;
    app = await launchApp();
    await signIn(app, ann);
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  it("keeps the message list and the composer in the 600 px window, and sends", async () => {
    const a = app.driver;
    await openGroup(app, label, "Ann", "Member 1");
    assert.deepEqual(await windowSize(a), { width: 480, height: 600 });
    await shown(a, "//h1/following-sibling::*[normalize-space(.)='500 active']");
    const dots = "//*[@data-testid='participant-strip']//*[@role='img']";
    await eventually(async () => (await a.findElements(By.xpath(dots))).length === 500, "500 members in the strip");
    const at = await a.executeScript(`return (${layout})()`);
    for (const part of ["strip", "list", "field", "send"]) {
      assert.ok(at[part].top >= 0 && at[part].bottom <= at.viewport, `${part} outside the window: ${JSON.stringify(at)}`);
    }
    assert.ok(at.list.bottom - at.list.top >= 150, `the list is squeezed: ${JSON.stringify(at)}`);

    for (const body of ["hello, all five hundred", "a second line"]) await sendMessage(a, body, GROUP_FIELD);
    await waitForLine(a, "a second line");
    await new Promise((r) => setTimeout(r, 300));
    const sent = await a.executeScript(`return (${layout})()`);
    await bringToFront(a, label);
    await screenshot(a, "group-500-members");
    assert.ok(sent.lastRow.top >= sent.list.top && sent.lastRow.bottom <= sent.list.bottom, `the new line is out of view: ${JSON.stringify(sent)}`);
    assert.deepEqual(await a.executeScript(`return (${overflow})()`), { x: 0, y: 0 });
  });
});
