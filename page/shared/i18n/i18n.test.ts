import { afterEach, describe, expect, it, vi } from "vitest";
import { da } from "./da";
import { en } from "./en";

/** A window's start: a fresh module instance, as every window gets its own. */
async function startWindow(options: { stored?: string; system?: string; argument?: string } = {}) {
  vi.resetModules();
  localStorage.clear();
  if (options.stored !== undefined) localStorage.setItem("im_lang", options.stored);
  if (options.system !== undefined) vi.spyOn(navigator, "language", "get").mockReturnValue(options.system);
  const module = await import("./index");
  return module.initI18n(options.argument);
}

function keysOf(table: object, prefix = ""): string[] {
  return Object.entries(table).flatMap(([key, value]) =>
    typeof value === "object" ? keysOf(value, `${prefix}${key}.`) : [`${prefix}${key}`],
  );
}

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("interface strings", () => {
  it("has the same keys in English and Danish", () => {
    expect(keysOf(da).sort()).toEqual(keysOf(en).sort());
    expect(keysOf(en)).toEqual(expect.arrayContaining(["actions.openGroupChat", "actions.leaveGroup"]));
  });

  it("keeps typographic apostrophes, ellipses and plain full stops as written", () => {
    expect(en.errors.noAccess).toContain("don\u2019t");
    expect(en.errors.network).toContain("Can\u2019t");
    expect(en.chat.typing).toBe("{{name}} is typing\u2026");
    expect(en.settings.awayMessagePlaceholder).toBe("Set a custom away message...");
  });

  it.each([
    ["da-DK", "da"],
    ["DA", "da"],
    ["de", "en"],
    ["en-GB", "en"],
    ["", "en"],
    [undefined, "en"],
  ])("normalises %j to %s", async (code, expected) => {
    const { normalizeLanguage } = await import("./index");
    expect(normalizeLanguage(code)).toBe(expected);
  });

  it.each([
    ["a stored Danish choice wins over the system", { stored: "da", system: "en-US" }, "da"],
    ["the system language when nothing is stored", { system: "da-DK" }, "da"],
    ["English for another system language", { system: "sv-SE" }, "en"],
    ["the argument wins over the stored choice", { stored: "en", argument: "da" }, "da"],
  ])("starts in %s", async (_name, options, language) => {
    const i18n = await startWindow(options);
    expect(i18n.language).toBe(language);
  });

  it("switches the language of an already prepared instance", async () => {
    const i18n = await startWindow({ stored: "en" });
    const module = await import("./index");
    expect(module.initI18n("da")).toBe(i18n);
    expect(i18n.t("common.close")).toBe("Luk");
  });

  it("fills placeholders without escaping and picks plurals by count", async () => {
    const i18n = await startWindow({ argument: "en" });
    expect(i18n.t("groupChat.systemRenamed", { name: "<b>Ann</b>", newName: "A & B" })).toBe(
      '<b>Ann</b> renamed the chat to "A & B"',
    );
    const cases: [string, number, string, string][] = [
      ["invites.hours", 1, "1 hour", "1 time"],
      ["invites.hours", 5, "5 hours", "5 timer"],
      ["invites.days", 2, "2 days", "2 dage"],
      ["invites.days", 0, "0 days", "0 dage"],
    ];
    for (const [key, count, english, danish] of cases) {
      expect(i18n.t(key, { count, lng: "en" })).toBe(english);
      expect(i18n.t(key, { count, lng: "da" })).toBe(danish);
    }
  });

  it("falls back to English, then to the key or the caller's default", async () => {
    const i18n = await startWindow({ argument: "da" });
    i18n.addResource("en", "translation", "only.english", "English only");
    expect(i18n.t("only.english")).toBe("English only");
    expect(i18n.t("nowhere.key")).toBe("nowhere.key");
    expect(i18n.t("buddies.status.dnd", { defaultValue: "dnd" })).toBe("dnd");
  });
});
