// The main window's one error banner. A failure shown through toUserErrorMessage keeps its error, so
// that a language change can make the text again; a fixed text stays as it was given.
import { toUserErrorMessage, type UserErrorOptions } from "../../shared";

export interface Banner {
  text: string;
  /** Present for a banner made from a failure. */
  kept?: { error: unknown; options: UserErrorOptions };
}

export const textBanner = (text: string): Banner => ({ text });

export function errorBanner(error: unknown, options: UserErrorOptions): Banner {
  return { text: toUserErrorMessage(error, options), kept: { error, options } };
}

/** The banner in the current language. */
export function retranslated(banner: Banner | null): Banner | null {
  return banner?.kept ? errorBanner(banner.kept.error, banner.kept.options) : banner;
}
