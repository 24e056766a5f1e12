// Test helper: renders a group view inside the window's translation provider, in English.
import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { I18nextProvider } from "react-i18next";
import { initI18n } from "../../shared";

export function renderWithStrings(ui: ReactElement) {
  const i18n = initI18n("en");
  return render(<I18nextProvider i18n={i18n}>{ui}</I18nextProvider>);
}
