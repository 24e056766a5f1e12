// Two accounts on one profile: Ann receives messages with her conversation window closed, uses a group
// and sets the texts her buddies see, then signs out; Bob signs in and finds nothing of hers, in his
// window or in what his buddy sees; Ann signs in again and finds her own, and nothing of Bob's.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { launchApp, makeProfile, switchToLabel, waitForLoad } from "../lib/app.mjs";
import { startServer } from "../lib/server.mjs";
import {
  button,
  closeCurrentWindow,
  conversationText,
  eventually,
  lit,
  occurrences,
  sendMessage,
  shown,
  waitForLine,
  waitForWindowGone,
} from "../lib/chat-ui.mjs";
import {
  buddyRow,
  byPlaceholder,
  byTitle,
  chooseStatus,
  click,
  gone,
  inDialog,
  pageText,
  readSettings,
  shoot,
  textIn,
  type,
  waitForRow,
  SCENARIO_TIMEOUT_MS,
} from "../lib/main-ui.mjs";

const SECRETS = ["secret one for Ann", "secret two for Ann"];
const GROUP_LINE = "group secret of Ann";
const ANNS_TEXTS = { nowPlaying: "Jazz radio", awayMessage: "Out for lunch, back at 13" };
const BOBS_NOW_PLAYING = "Bob's podcast";

describe("one profile, two accounts", { timeout: SCENARIO_TIMEOUT_MS }, () => {
  let server, ann, bob, cid, dee, app, groupLabel;
  const profile = makeProfile("accounts");
  const settingsText = () => JSON.stringify(readSettings(profile));

  /** The group row in the list of active group chats, found by the members it names. */
  const groupRow = (...names) => `//button[${names.map((n) => `contains(., ${lit(n)})`).join(" and ")}][not(contains(., 'Active Group Chats'))]`;

  async function signInAs(account) {
    const { driver } = app;
    await switchToLabel(driver, "main");
    await type(driver, byPlaceholder("Email"), account.email);
    await type(driver, byPlaceholder("Password"), account.password);
    await click(driver, By.xpath("//button[@type='submit']"));
    await shown(driver, button("Start group chat"), 20000);
    await shown(driver, `//div[normalize-space(.)=${lit(account.displayName)}]`, 20000);
  }

  async function signOut() {
    const { driver } = app;
    await switchToLabel(driver, "main");
    await click(driver, byTitle("Logout"));
    await shown(driver, "//input[@placeholder='Email']");
  }

  /** Opens the buddy's conversation from the buddy row (the group rows name the same people). */
  async function openChatWith(account) {
    const { driver } = app;
    await switchToLabel(driver, "main");
    await click(driver, buddyRow(account.displayName));
    await switchToLabel(driver, `chat-${account.userId}`);
    await waitForLoad(driver);
    await shown(driver, "//textarea[@placeholder='Type a message…']");
  }

  const windowCount = async () => (await app.driver.getAllWindowHandles()).length;

  /** The account's presence as its buddy Cid reads it from the server. */
  const presenceSeenByCid = async (account) =>
    (await server.call("GET", "/presence/all", undefined, cid.token)).find((p) => p.userId === account.userId);

  async function setNowPlaying(text) {
    const { driver } = app;
    await click(driver, byTitle("Click to edit now playing"));
    await type(driver, byPlaceholder("Set now playing…"), text);
    await driver.actions().sendKeys(Key.ENTER).perform();
  }

  /** The away message as the Settings dialog shows it, after `change` (if any) was typed into it. */
  async function awayMessageInSettings(change) {
    const { driver } = app;
    await click(driver, byTitle("Settings", "button"));
    const field = byPlaceholder("Set a custom away message...");
    if (change !== undefined) await type(driver, field, change);
    const shown = await (await driver.findElement(field)).getAttribute("value");
    await click(driver, inDialog("Settings", textIn("button", "Done")));
    await gone(driver, inDialog("Settings"));
    return shown;
  }

  before(async () => {
    server = await startServer();
    [ann, bob, cid, dee] = [await server.account("Ann"), await server.account("Bob"), await server.account("Cid"), await server.account("Dee")];
    for (const [a, b] of [[ann, cid], [ann, dee], [bob, cid], [bob, dee]]) await server.befriend(a, b);
    app = await launchApp({ profile });
    await waitForLoad(app.driver);
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  it("Ann receives messages with the conversation closed, uses a group and keeps windows open", async () => {
    const { driver } = app;
    await signInAs(ann);
    // Received over the socket, not only counted by the server: the main window caches them.
    await eventually(async () => (await server.frames(ann.userId)).received.some((f) => f.type === "PRESENCE_REPORT"), "Ann's socket greeting");
    for (const body of SECRETS) await server.call("POST", "/messages", { toUserId: ann.userId, body, attachments: [] }, cid.token);
    await waitForRow(driver, "Cid", { unread: true });
    await eventually(() => SECRETS.every((s) => settingsText().includes(s)), "Ann's cached messages in settings.json");

    await openChatWith(dee);
    await switchToLabel(driver, "main");
    await click(driver, By.xpath(button("Start group chat")));
    await switchToLabel(driver, "start-group-chat");
    await waitForLoad(driver);
    await click(driver, By.xpath("//label[contains(., 'Cid')]"));
    await click(driver, By.xpath("//label[contains(., 'Dee')]"));
    await click(driver, By.xpath("//button[normalize-space(.)='Create']"));
    await waitForWindowGone(driver, "start-group-chat");
    await switchToLabel(driver, "main");
    await (await shown(driver, groupRow("Cid", "Dee"), 20000)).click();
    const [session] = await server.call("GET", "/group-sessions", undefined, ann.token);
    groupLabel = `group-${session.id}`;
    await switchToLabel(driver, groupLabel);
    await waitForLoad(driver);
    await sendMessage(driver, GROUP_LINE);
    await waitForLine(driver, GROUP_LINE);
    await eventually(() => readSettings(profile).profile.recentGroups?.length === 1, "Ann's recent group in settings.json");
    assert.equal(await windowCount(), 3);
  });

  it("Ann sets a now-playing text and an away message, and her buddy sees them", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    await setNowPlaying(ANNS_TEXTS.nowPlaying);
    await awayMessageInSettings(ANNS_TEXTS.awayMessage);
    await chooseStatus(driver, "Away");
    await eventually(async () => {
      const seen = await presenceSeenByCid(ann);
      return seen?.note === ANNS_TEXTS.awayMessage && seen.nowPlaying === ANNS_TEXTS.nowPlaying;
    }, "Ann's texts in the presence Cid sees");
    await chooseStatus(driver, "Online");
    await eventually(() => Object.values(ANNS_TEXTS).every((t) => settingsText().includes(t)), "Ann's texts in settings.json");
  });

  it("signing out closes every other window of Ann's", async () => {
    await signOut();
    await eventually(async () => (await windowCount()) === 1, "only the main window left");
  });

  it("Bob finds no window, group, unread mark or message of Ann's", async () => {
    const { driver } = app;
    await server.call("POST", "/messages", { toUserId: bob.userId, body: "hello Bob", attachments: [] }, cid.token);
    await signInAs(bob);
    await waitForRow(driver, "Cid", { unread: true }); // his own message from Cid, counted by the server
    await waitForRow(driver, "Dee", { unread: false });
    const text = await pageText(driver);
    assert.ok(!text.includes("Recent Groups"), text);
    assert.equal((await driver.findElements(By.xpath(groupRow("Cid", "Dee")))).length, 0, text);
    assert.equal(await windowCount(), 1);
    const settings = settingsText();
    assert.ok(![...SECRETS, "Cid"].some((s) => settings.includes(s)), settings);
    assert.equal(readSettings(profile).profile.accountUserId, bob.userId);
    await shoot(driver, "accounts-bob-main");

    await openChatWith(cid);
    await waitForLine(driver, "hello Bob");
    const conversation = await conversationText(driver);
    for (const secret of SECRETS) assert.equal(occurrences(conversation, secret), 0, conversation);
    await shoot(driver, "accounts-bob-conversation");
    await closeCurrentWindow(driver);
  });

  it("Bob's header, his Settings and the presence his buddy sees hold none of Ann's texts", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    const header = await pageText(driver);
    assert.ok(!Object.values(ANNS_TEXTS).some((t) => header.includes(t)), header);
    assert.equal(await awayMessageInSettings(), "AFK");
    await chooseStatus(driver, "Away");
    const seen = await eventually(async () => {
      const presence = await presenceSeenByCid(bob);
      return presence?.state === "away" && presence;
    }, "Bob away in the presence Cid sees");
    assert.deepEqual([seen.note, seen.nowPlaying], ["AFK", ""]);
    const settings = settingsText();
    assert.ok(!Object.values(ANNS_TEXTS).some((t) => settings.includes(t)), settings);
    await shoot(driver, "accounts-bob-away");
    await chooseStatus(driver, "Online");
    await setNowPlaying(BOBS_NOW_PLAYING);
    await eventually(async () => (await presenceSeenByCid(bob))?.nowPlaying === BOBS_NOW_PLAYING, "Bob's own text at the server");
    await eventually(() => settingsText().includes(BOBS_NOW_PLAYING), "Bob's own text in settings.json");
    await signOut();
  });

  it("Ann signs in again and finds her own unread mark, group and messages", async () => {
    const { driver } = app;
    await signInAs(ann);
    await waitForRow(driver, "Cid", { unread: true });
    await shown(driver, groupRow("Cid", "Dee"), 20000);
    await openChatWith(cid);
    for (const secret of SECRETS) await waitForLine(driver, secret);
    assert.ok(!(await conversationText(driver)).includes("hello Bob"));
    await shoot(driver, "accounts-ann-again");
    await closeCurrentWindow(driver);
    await switchToLabel(driver, "main");
    await (await shown(driver, groupRow("Cid", "Dee"))).click();
    await switchToLabel(driver, groupLabel);
    await waitForLoad(driver);
    await waitForLine(driver, GROUP_LINE);
  });

  it("Ann's header and the presence her buddy sees hold nothing of Bob's", async () => {
    const { driver } = app;
    await switchToLabel(driver, "main");
    assert.ok(!(await pageText(driver)).includes(BOBS_NOW_PLAYING));
    const seen = await eventually(async () => {
      const presence = await presenceSeenByCid(ann);
      return presence?.state === "online" && presence;
    }, "Ann online in the presence Cid sees");
    assert.equal(seen.nowPlaying, "");
    assert.ok(!settingsText().includes(BOBS_NOW_PLAYING));
  });
});
