// Interface texts with a literal fallback: the first key whose translation is not empty, else the
// fallback. A missing key reads as empty too, rather than showing the key itself.
import type { TFunction } from "i18next";

export type Params = Record<string, string | number>;

export function tr(t: TFunction, keys: string | readonly string[], fallback: string, params: Params = {}): string {
  for (const key of typeof keys === "string" ? [keys] : keys) {
    const text = t(key, { ...params, defaultValue: "" });
    if (typeof text === "string" && text !== "") return text;
  }
  return fallback;
}
