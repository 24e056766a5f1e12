// What a user does in the real windows: sign in, open a buddy's or a group's window, type, read.
// Elements are found by their visible text, placeholders, titles and accessible names.
import { By, until } from "selenium-webdriver";
import { inPage, switchToLabel, waitForLoad } from "./app.mjs";

const invoke = (cmd, args) => window[Symbol.for("velmo.ipc")].invoke(cmd, args);

/** An XPath string literal for any text, quotes of both kinds included. */
export function lit(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split("'").map((part) => `'${part}'`).join(`, "'", `)})`;
}

/** Polls `probe` until it gives a truthy value, which it returns; fails with `what` after `timeoutMs`. */
export async function eventually(probe, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

/** `promise`, or a failure naming `what` once `ms` have passed without it settling. */
export function within(ms, promise, what) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms)));
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/** The first element the XPath finds once it is shown. */
export async function shown(driver, xpath, timeoutMs = 15000) {
  const element = await driver.wait(until.elementLocated(By.xpath(xpath)), timeoutMs, `nothing matches ${xpath}`);
  await driver.wait(until.elementIsVisible(element), timeoutMs, `${xpath} stays hidden`);
  return element;
}

export const button = (name) => `//button[normalize-space(.)=${lit(name)} or @aria-label=${lit(name)} or @title=${lit(name)}]`;

/** Signs in through the sign-in screen of the main window and waits for the signed-in window. */
export async function signIn(app, account) {
  const { driver } = app;
  await switchToLabel(driver, "main");
  await waitForLoad(driver);
  const email = await shown(driver, "//input[@placeholder='Email']");
  await email.clear();
  await email.sendKeys(account.email);
  await (await shown(driver, "//input[@placeholder='Password']")).sendKeys(account.password);
  await (await shown(driver, "//button[@type='submit' and normalize-space(.)='Log in']")).click();
  await shown(driver, button("Start group chat"), 20000);
}

/** Raises the window with `label` over the others (there is no window manager) and switches to it. */
export async function bringToFront(driver, label) {
  await switchToLabel(driver, "main");
  const raised = await inPage(driver, invoke, "plugin:window|set_focus", { label });
  if (!raised.ok) throw new Error(`cannot raise ${label}: ${raised.error}`);
  await switchToLabel(driver, label);
  await new Promise((r) => setTimeout(r, 300)); // let the raised window paint
}

/** Clicks the buddy's row in the main window's list and switches to the conversation window it opens. */
export async function openConversation(app, buddy) {
  const { driver } = app;
  await switchToLabel(driver, "main");
  await (await shown(driver, `//button[contains(., ${lit(buddy.displayName)})][not(contains(., 'Active Group Chats'))]`)).click();
  await switchToLabel(driver, `chat-${buddy.userId}`);
  await waitForLoad(driver);
  await shown(driver, "//textarea[@placeholder='Type a message…']");
}

/** The placeholder of a group window's message field. */
export const GROUP_FIELD = "Type a message…";

/** The group row in a main window's list of active group chats, found by the members it names. */
export const groupRow = (...names) => `//button[${names.map((n) => `contains(., ${lit(n)})`).join(" and ")}][not(contains(., 'Active Group Chats'))]`;

/** Opens the group's window from the main window's row that names `names`, and switches to it. */
export async function openGroup(app, label, ...names) {
  await switchToLabel(app.driver, "main");
  await (await shown(app.driver, groupRow(...names), 20000)).click();
  await switchToLabel(app.driver, label);
  await waitForLoad(app.driver);
  await shown(app.driver, `//textarea[@placeholder=${lit(GROUP_FIELD)}]`);
}

/** The text a person reads in the current window's conversation (or group message) list. */
export async function conversationText(driver) {
  return driver.executeScript(`
    const list = document.querySelector("[data-testid=chat-message-list], [role=log]") ?? document.body;
    return list.innerText;`);
}

/** How often `needle` occurs in `haystack`. */
export function occurrences(haystack, needle) {
  return haystack.split(needle).length - 1;
}

/** Waits until the current window's list shows `needle` (by default exactly once) and gives the text. */
export async function waitForLine(driver, needle, { times = 1, timeoutMs = 15000 } = {}) {
  return eventually(async () => {
    const text = await conversationText(driver);
    return occurrences(text, needle) === times ? text : false;
  }, `${JSON.stringify(needle)} shown ${times} time(s)`, timeoutMs);
}

/** Types into the current window's message field and presses Enter. */
export async function sendMessage(driver, text, placeholder = "Type a message…") {
  const field = await shown(driver, `//textarea[@placeholder=${lit(placeholder)}]`);
  await field.sendKeys(text);
  await field.sendKeys("\uE007"); // Enter
}

/** Closes the current window as the user's close button would, and waits until its handle is gone. */
export async function closeCurrentWindow(driver) {
  const handle = await driver.getWindowHandle();
  await driver.close();
  await eventually(async () => !(await driver.getAllWindowHandles()).includes(handle), "the window to close");
}

/** Waits until no window of this program carries `label`. */
export async function waitForWindowGone(driver, label) {
  await eventually(async () => {
    for (const handle of await driver.getAllWindowHandles()) {
      try {
        await driver.switchTo().window(handle);
        if ((await driver.executeScript("return window[Symbol.for('velmo.ipc')]?.windowLabel ?? null")) === label) return false;
      } catch {
        // A window closing under us counts as gone.
      }
    }
    return true;
  }, `the window ${label} to close`);
}

/** The current window's size in logical pixels. */
export async function windowSize(driver) {
  const { width, height } = await driver.manage().window().getRect();
  return { width, height };
}

// Texts cross WebDriver's JSON as UTF-16 code units, so that lone surrogates arrive unchanged.
export const codeUnits = (text) => Array.from({ length: text.length }, (_, i) => text.charCodeAt(i));
const fromUnits = (units) => units.reduce((text, _, i) => (i % 4096 ? text : text + String.fromCharCode(...units.slice(i, i + 4096))), "");

// Runs in the page: the field's whole text replaced as a paste of `units` would, through the field's own input event.
function pasteUnits(field, units) {
  field.focus();
  const text = units.reduce((s, u) => s + String.fromCharCode(u), "");
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set.call(field, text);
  field.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
}

/** Pastes `text` (any UTF-16, control characters included) into the field that `xpath` finds, in place of its text. */
export async function pasteInto(driver, xpath, text) {
  const field = await shown(driver, xpath);
  const pasted = await inPage(driver, pasteUnits, field, codeUnits(text));
  if (!pasted.ok) throw new Error(pasted.error);
  return field;
}

/** Pastes `text` into the current window's message field, presses Enter, and waits for the field to empty. */
export async function pasteAndSend(driver, text, placeholder = "Type a message…") {
  const field = await pasteInto(driver, `//textarea[@placeholder=${lit(placeholder)}]`, text);
  await field.sendKeys("\uE007"); // Enter
  await eventually(async () => (await field.getAttribute("value")) === "", "the field to empty after the send");
}

// Runs in the page: the text of every element that `css` finds, as code units.
const unitsOf = (css) => [...document.querySelectorAll(css)].map((el) => Array.from({ length: el.textContent.length }, (_, i) => el.textContent.charCodeAt(i)));

/** The text of every element of the current window that `css` finds. */
export async function textsOf(driver, css) {
  const result = await inPage(driver, unitsOf, css);
  if (!result.ok) throw new Error(result.error);
  return result.value.map(fromUnits);
}

// Runs in the page: each message line of the conversation list with its sender, body, links and images.
function readLines() {
  const units = (s) => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i));
  return [...document.querySelectorAll("[data-testid=chat-message]")].map((line) => {
    const body = [...line.children].find((c) => c.style.whiteSpace === "pre-wrap");
    return {
      sender: units(line.children[0]?.children[0]?.textContent ?? ""),
      body: units(body?.textContent ?? ""),
      links: [...line.querySelectorAll("a")].map((a) => ({ text: units(a.textContent), title: units(a.title) })),
      images: [...line.querySelectorAll("img")].map((img) => ({ alt: units(img.alt), title: units(img.title), loaded: img.complete && img.naturalWidth > 0 })),
    };
  });
}

/** The message lines of the current conversation window: { sender, body, links: [{ text, title }], images: [{ alt, title, loaded }] }. */
export async function messageLines(driver) {
  const result = await inPage(driver, readLines);
  if (!result.ok) throw new Error(result.error);
  return result.value.map((line) => ({
    sender: fromUnits(line.sender),
    body: fromUnits(line.body),
    links: line.links.map((l) => ({ text: fromUnits(l.text), title: fromUnits(l.title) })),
    images: line.images.map((i) => ({ alt: fromUnits(i.alt), title: fromUnits(i.title), loaded: i.loaded })),
  }));
}

// Runs in the page: each message row's body and the mark under it (waiting or failed), or null.
const rowsInPage = () =>
  [...document.querySelectorAll("[data-testid=chat-message]")].map((row) => ({
    body: [...row.children].find((c) => c.style.whiteSpace === "pre-wrap")?.textContent ?? "",
    mark: row.querySelector("[data-testid=chat-message-failed], [data-testid=chat-message-pending]")?.textContent ?? null,
  }));

/** The current conversation window's message rows: { body, mark }. */
export async function messageRows(driver) {
  const result = await inPage(driver, rowsInPage);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}
