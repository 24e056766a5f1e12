// Test helper: renders a group view inside the window's translation provider, in English; a rerender
// keeps the provider.
import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { initI18n } from "../../shared";

export function renderWithStrings(ui: ReactElement): RenderResult {
  const i18n = initI18n("en");
  const wrap = (element: ReactNode) => <I18nextProvider i18n={i18n}>{element}</I18nextProvider>;
  const result = render(wrap(ui));
  return { ...result, rerender: (element: ReactNode) => result.rerender(wrap(element)) };
}
