// A pictograph whose default presentation is text draws in the font's outline form, or as a blank
// or a bar where only the colour-emoji font has it, unless U+FE0F follows it.
const TEXT_PRESENTED = /(?=\p{Extended_Pictographic})\P{Emoji_Presentation}(?!\uFE0F)/gu;

/** The pictographs of `text` that draw in their text form. */
export function textPresentedPictographs(text: string): string[] {
  return text.match(TEXT_PRESENTED) ?? [];
}
