import { render } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { i18n, initI18n, type Language } from "../../../shared";

/** Renders inside the window's real translation instance, switched to `language` first. */
export async function renderWithI18n(ui: ReactElement, language: Language = "en") {
  initI18n(language);
  await i18n.changeLanguage(language);
  const wrapper = ({ children }: { children: ReactNode }) => <I18nextProvider i18n={i18n}>{children}</I18nextProvider>;
  return render(ui, { wrapper });
}
