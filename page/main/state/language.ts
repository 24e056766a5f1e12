// The interface language of the main window: the state, the translation instance, "im_lang", and the
// banner made again in the new language.
import { emit } from "@velmo/event";
import { i18n, LANG_KEY, normalizeLanguage, WINDOW_EVENTS, type Language } from "../../shared";
import { getLocalStorage } from "../../shared/storage";
import { retranslated } from "./banner";
import type { Core } from "./core";
import { withSection } from "./mainState";

export interface LanguageOps {
  /** Makes `code` the language without telling the other windows or saving it; gives the normalised code. */
  applyLanguage(code: string): Promise<Language>;
  /** The user's choice: applied, saved with the debounce, and announced to every window. */
  switchLanguage(code: string): Promise<void>;
}

export function createLanguage(core: Core): LanguageOps {
  const { store } = core;

  async function applyLanguage(code: string): Promise<Language> {
    const lang = normalizeLanguage(code);
    store.set({ language: lang });
    try {
      await i18n.changeLanguage(lang);
    } catch {
      // The texts stay in the previous language.
    }
    try {
      getLocalStorage()?.setItem(LANG_KEY, lang);
    } catch {
      // Other windows then start in their own language.
    }
    store.set((s) => ({ banner: retranslated(s.banner) }));
    return lang;
  }

  async function switchLanguage(code: string): Promise<void> {
    const lang = normalizeLanguage(code);
    const applied = applyLanguage(lang);
    core.updateSettings((s) => withSection(s, "profile", { language: lang }));
    core.scheduleSaveSettings();
    emit(WINDOW_EVENTS.I18N_CHANGED, { lang, ts: Date.now() }).catch(() => {});
    await applied;
  }

  return { applyLanguage, switchLanguage };
}
