// The real program as a user drives it, for the benchmarks: signing in through the sign-in screen,
// opening a buddy's conversation window, and finding the program's process under its driver.
import { execFileSync } from "node:child_process";
import { By, until } from "selenium-webdriver";
import { switchToLabel } from "../../e2e/lib/app.mjs";

const quote = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);

async function shown(driver, xpath, timeoutMs = 30000) {
  const element = await driver.wait(until.elementLocated(By.xpath(xpath)), timeoutMs, `nothing matches ${xpath}`);
  await driver.wait(until.elementIsVisible(element), timeoutMs, `${xpath} stays hidden`);
  return element;
}

/**
 * Signs in with the account's e-mail and password and waits for the signed-in main window. `submit`,
 * when given, sends the form in place of a click on its button.
 */
export async function signIn(app, account, { submit } = {}) {
  const { driver } = app;
  await switchToLabel(driver, "main");
  const email = await shown(driver, "//input[@placeholder='Email']");
  await email.clear();
  await email.sendKeys(account.email);
  await (await shown(driver, "//input[@placeholder='Password']")).sendKeys(account.password);
  const button = await shown(driver, "//button[@type='submit']");
  await (submit ? submit() : button.click());
  await shown(driver, "//button[normalize-space(.)='Start group chat' or @title='Start group chat' or @aria-label='Start group chat']");
}

/** Clicks the buddy's row in the main window; resolves once the conversation window shows its composer. */
export async function openConversation(app, buddy) {
  const { driver } = app;
  await switchToLabel(driver, "main");
  await (await shown(driver, `//button[contains(., ${quote(buddy.displayName)})]`)).click();
  await switchToLabel(driver, `chat-${buddy.userId}`, 30000);
  await shown(driver, "//textarea");
}

/** The pid of the program that `launchApp` started: the one child of its WebKitWebDriver. */
export function programPid(app) {
  const out = execFileSync("ps", ["--ppid", String(app.service.pid), "-o", "pid="], { encoding: "utf8" }).trim();
  return Number(out.split(/\s+/)[0]);
}

/** Clicks `element` in the page and gives the click's wall-clock moment: WebDriver's own round trip is not counted. */
export const clickInPage = (driver, element) =>
  driver.executeScript("const at = performance.timeOrigin + performance.now(); arguments[0].click(); return at;", element);

/**
 * Signs in, lets the sign-in's own requests and the prefetch of the buddies' history settle, clicks the
 * buddy's row and switches to the conversation window it opens; gives the click's moment.
 */
export async function signInAndOpen(app, me, buddy) {
  const { driver } = app;
  await signIn(app, me);
  await settle(2000);
  const clickedAt = await clickInPage(driver, await driver.findElement(By.xpath(`//button[contains(., ${quote(buddy.displayName)})]`)));
  await switchToLabel(driver, `chat-${buddy.userId}`, 30000);
  return clickedAt;
}

/** Waits `ms` milliseconds. */
export const settle = (ms) => new Promise((r) => setTimeout(r, ms));
