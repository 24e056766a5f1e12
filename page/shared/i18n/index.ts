import i18next, { type i18n as I18nInstance } from "i18next";
import { initReactI18next } from "react-i18next";
import { readStored } from "../storage";
import { da } from "./da";
import { en } from "./en";

/** Local-storage key of the interface language ("en" or "da"). */
export const LANG_KEY = "im_lang";

export type Language = "en" | "da";

/** The window's translation instance. */
export const i18n: I18nInstance = i18next.createInstance();

/** "da" for any code beginning with "da", in any letter case; "en" for everything else. */
export function normalizeLanguage(value: unknown): Language {
  const text = value === undefined || value === null ? "" : String(value);
  return text.toLowerCase().startsWith("da") ? "da" : "en";
}

function preferredLanguage(): string {
  try {
    return typeof navigator === "undefined" ? "" : navigator.language || "";
  } catch {
    return "";
  }
}

/** Prepares the window's instance in the argument's, the stored or the web view's language. */
export function initI18n(language?: string): I18nInstance {
  const candidates = [language, readStored(LANG_KEY), preferredLanguage(), "en"];
  const lng = normalizeLanguage(candidates.find((candidate) => candidate));
  if (i18n.isInitialized) {
    void i18n.changeLanguage(lng);
    return i18n;
  }
  void i18n.use(initReactI18next).init({
    resources: { en: { translation: en }, da: { translation: da } },
    lng,
    fallbackLng: "en",
    interpolation: { escapeValue: false },
  });
  return i18n;
}
