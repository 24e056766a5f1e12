// Test helper: renders inside the translation provider, as the page entry does.
import { render, type RenderResult } from "@testing-library/react";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { initI18n } from "../shared";

export function renderWithI18n(ui: ReactNode, language = "en"): RenderResult {
  const i18n = initI18n(language);
  const wrap = (element: ReactNode) => <I18nextProvider i18n={i18n}>{element}</I18nextProvider>;
  const result = render(wrap(ui));
  return { ...result, rerender: (element: ReactNode) => result.rerender(wrap(element)) };
}
