// The main window as a user meets it: the sign-in screen, the buddy list, the header's buttons and
// the dialogs, found by their visible texts, placeholders and tooltips.
import fs from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { inPage, screenshot, switchToLabel } from "./app.mjs";

/** What one scenario may take at most, so that a hang fails it instead of stalling the suite. */
export const SCENARIO_TIMEOUT_MS = 5 * 60 * 1000;

/** An XPath string literal for any text, quotes included. */
export function xpathLiteral(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split("'").map((part) => `'${part}'`).join(`, "'", `)})`;
}

/** An element of `tag` whose whole visible text is `text`. */
export const byText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${xpathLiteral(text)}]`);
export const byPlaceholder = (text) => By.xpath(`//input[@placeholder=${xpathLiteral(text)}]`);
export const byTitle = (text, tag = "*") => By.xpath(`//${tag}[@title=${xpathLiteral(text)}]`);
/** A dialog by its accessible name, or an element inside it by a relative XPath. */
export const inDialog = (name, inner = "") => By.xpath(`//*[@role='dialog' and @aria-label=${xpathLiteral(name)}]${inner}`);
/** A relative XPath step for use with `inDialog`: an element of `tag` whose whole visible text is `text`. */
export const textIn = (tag, text) => `//${tag}[normalize-space(.)=${xpathLiteral(text)}]`;

export async function find(driver, locator, timeoutMs = 15000) {
  const element = await driver.wait(until.elementLocated(locator), timeoutMs, `nothing matches ${locator}`);
  await driver.wait(until.elementIsVisible(element), timeoutMs, `${locator} stays hidden`);
  return element;
}

export async function click(driver, locator, timeoutMs) {
  const element = await find(driver, locator, timeoutMs);
  await element.click();
  return element;
}

/** Replaces a field's text by typing, as a user would: WebDriver's clear bypasses React's change events. */
export async function type(driver, locator, text) {
  const element = await find(driver, locator);
  const current = (await element.getAttribute("value")) ?? "";
  await element.sendKeys(Key.END, ...Array(current.length).fill(Key.BACK_SPACE), text);
  return element;
}

/** Polls `probe` until it returns something truthy; its last value is in the time-out's message. */
export async function eventually(probe, { timeoutMs = 15000, what = "the condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`${what} did not hold in ${timeoutMs} ms; last seen: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

/** The sign-in card's title ("Log in", "Welcome back", "Create account"). */
export async function signInTitle(driver) {
  const title = await find(driver, By.css("h1"));
  return title.getText();
}

export async function register(driver, { email, password, displayName, inviteCode }) {
  await click(driver, byText("button", "Have an invite?"));
  await type(driver, byPlaceholder("Email"), email);
  await type(driver, byPlaceholder("Password"), password);
  await type(driver, byPlaceholder("Display name"), displayName);
  await type(driver, byPlaceholder("Invite code"), inviteCode);
  await click(driver, byText("button", "Create account"));
}

export async function signIn(driver, { email, password }) {
  await type(driver, byPlaceholder("Email"), email);
  await type(driver, byPlaceholder("Password"), password);
  await click(driver, By.xpath("//button[@type='submit']"));
}

/** Waits for the signed-in main window: its buddy list and the user's name in the header. */
export async function waitForSignedIn(driver, displayName, { heading = "Buddy list", timeoutMs = 20000 } = {}) {
  await find(driver, By.xpath(`//div[starts-with(normalize-space(.), ${xpathLiteral(heading)})]`), timeoutMs);
  if (displayName) await find(driver, byText("div", displayName), timeoutMs);
}

// Runs in the page: every buddy row (a button that starts with a presence mark) as the user reads it.
function readRows(unreadTitles) {
  const marks = { "🟢": "online", "🟡": "away", "🔴": "busy", "\u26AA\uFE0F": "offline", "\u26AA": "offline" };
  const rows = [];
  for (const button of document.querySelectorAll("button")) {
    const text = (button.textContent ?? "").replace(/\s+/g, " ").trim();
    const mark = Object.keys(marks).find((m) => text.startsWith(`${m} `));
    if (!mark) continue;
    const rest = text.slice(mark.length).trim();
    const open = rest.lastIndexOf(" (");
    const close = rest.indexOf(")", open);
    rows.push({
      mark: marks[mark],
      name: rest.slice(0, open).replace(/ 🌐$/, "").trim(),
      label: rest.slice(open + 2, close),
      subtitle: rest.slice(close + 1).trim(),
      note: button.title,
      unread: [...button.querySelectorAll("[title]")].some((el) => unreadTitles.includes(el.title)),
    });
  }
  return rows;
}

// The unread mark's tooltip in English and Danish.
const UNREAD_TITLES = ["Unread message", "Ulæst besked"];

/** The buddy rows, top to bottom: { mark, name, label, subtitle, note, unread }. */
export async function buddyRows(driver) {
  const result = await inPage(driver, readRows, UNREAD_TITLES);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

/** Waits until the row of `name` has every field of `expected` (a partial row). */
export async function waitForRow(driver, name, expected, timeoutMs = 15000) {
  const matches = (row) => Object.entries(expected).every(([key, value]) => row[key] === value);
  return eventually(
    async () => {
      const row = (await buddyRows(driver)).find((r) => r.name === name);
      return row && matches(row) ? row : false;
    },
    { timeoutMs, what: `the row of ${name} matching ${JSON.stringify(expected)}` },
  ).catch(async (error) => {
    throw new Error(`${error.message}; rows: ${JSON.stringify(await buddyRows(driver))}`);
  });
}

/** The buddy row of `name`: a button holding the name as a word and a state label in brackets. */
export const buddyRow = (name) =>
  By.xpath(`//button[contains(concat(' ', normalize-space(.), ' '), ${xpathLiteral(` ${name} `)}) and contains(., ' (')]`);

/** Picks a choice of the header's status select by its shown label. */
export async function chooseStatus(driver, label) {
  await click(driver, By.xpath(`//select/option[normalize-space(.)=${xpathLiteral(label)}]`));
}

/** Waits until nothing matches `locator` any more. */
export async function gone(driver, locator, timeoutMs = 15000) {
  await eventually(async () => (await driver.findElements(locator)).length === 0, { timeoutMs, what: `${locator} to go` });
}

/** The visible text of the whole document, with runs of white space made one blank. */
export async function pageText(driver) {
  return (await driver.executeScript("return document.body.textContent")).replace(/\s+/g, " ");
}

const invokeShell = (cmd, args) => window[Symbol.for("velmo.ipc")].invoke(cmd, args);

/** Brings the current window to the top: without a window manager a covered window shoots black. */
async function focusCurrent(driver) {
  await inPage(driver, invokeShell, "plugin:window|set_focus", {});
  await new Promise((r) => setTimeout(r, 300));
}

/** Focuses the window labelled `label` from the main window (only it may), and switches to it. */
export async function focusLabel(driver, label) {
  await switchToLabel(driver, "main");
  await inPage(driver, invokeShell, "plugin:window|set_focus", { label });
  await switchToLabel(driver, label);
  await new Promise((r) => setTimeout(r, 300));
}

/** Asks the shell, from the main window, about the window labelled `label` (title, is_focused …). */
export async function windowQuery(driver, command, label) {
  await switchToLabel(driver, "main");
  const result = await inPage(driver, invokeShell, `plugin:window|${command}`, { label });
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

// Resolves after the page has drawn two more frames. A window that was covered draws nothing until it
// is on top again, so a picture taken without this can show an earlier state.
const twoFrames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

/** Focuses the current window, lets it paint, and saves its picture as `name`.png. */
export async function shoot(driver, name) {
  await focusCurrent(driver);
  const painted = await inPage(driver, twoFrames);
  if (!painted.ok) throw new Error(`the window did not paint before ${name}.png: ${painted.error}`);
  return screenshot(driver, name);
}

/** Asks the current window to close as the window manager would (its close-requested handler runs). */
export async function requestClose(driver) {
  await driver.executeScript(`window[Symbol.for("velmo.ipc")].invoke("plugin:window|close", {}); return null;`).catch(() => {});
}

/** The application's folder inside $APPDATA of a profile. */
export const appFolder = (profile) => path.join(profile.appData, "OLVA");

export function readJson(file) {
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

/** The settings file of a profile as it stands on disk. */
export const readSettings = (profile) => readJson(path.join(appFolder(profile), "settings.json"));
