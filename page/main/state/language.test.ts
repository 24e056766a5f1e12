import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n, initI18n, LANG_KEY, WINDOW_EVENTS as E } from "../../shared";
import { createHarness, type Harness } from "../testing/harness";
import { AVATAR_TYPE_REFUSED } from "./avatar";
import { createLanguage } from "./language";

let h: Harness;
beforeEach(async () => {
  initI18n("en");
  await i18n.changeLanguage("en");
  h = createHarness({ windows: ["chat-7"] });
});
afterEach(async () => {
  vi.useRealTimers();
  await h.dispose();
});

describe("switching the language", () => {
  it("makes a server failure's banner again in the new language, but not a fixed input-check text", async () => {
    const { switchLanguage } = createLanguage(h.core);
    h.core.setBannerError(new Error("503 Service Unavailable"), { actionKey: "actions.fetchBuddyList" });
    const english = h.store.get().banner!.text;
    await switchLanguage("da-DK");
    expect(h.store.get().banner!.text).not.toBe(english);
    expect(h.store.get().banner!.text).toBe(i18n.getFixedT("da")("errors.serverProblems"));

    h.core.setBannerText(AVATAR_TYPE_REFUSED);
    await switchLanguage("en");
    expect(h.store.get().banner!.text).toBe(AVATAR_TYPE_REFUSED);
  });

  it("stores the choice, tells every window and saves it 350 ms after the last change", async () => {
    vi.useFakeTimers();
    const chat = h.peer("chat-7");
    await chat.listen(E.I18N_CHANGED);
    const { switchLanguage } = createLanguage(h.core);
    await switchLanguage("da");
    await h.shell.settle();
    expect(h.store.get().language).toBe("da");
    expect(i18n.language).toBe("da");
    expect(localStorage.getItem(LANG_KEY)).toBe("da");
    expect(chat.received(E.I18N_CHANGED)).toEqual([{ lang: "da", ts: Date.now() }]);

    await vi.advanceTimersByTimeAsync(349);
    await h.shell.settle();
    expect(h.shell.writesOf("settings.json")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await h.shell.settle();
    expect(JSON.parse(h.shell.writesOf("settings.json")[0]).profile.language).toBe("da");
  });

  it("writes nothing when the main window goes within 350 ms of the change", async () => {
    vi.useFakeTimers();
    await createLanguage(h.core).switchLanguage("da");
    await vi.advanceTimersByTimeAsync(300);
    h.core.cancelPendingSave();
    await vi.advanceTimersByTimeAsync(1000);
    await h.shell.settle();
    expect(h.shell.writesOf("settings.json")).toEqual([]);
  });
});
