/**
 * The font stack of an element that shows emoji on their own (glyph buttons, the emoticon grid). The
 * generic emoji family comes first: a text font with outline copies of some emoji (DejaVu Sans has
 * the faces and ☕) would otherwise draw those instead of the colour ones, whatever U+FE0F asks.
 * A glyph the emoji font lacks (✎, ⏻) falls through to the system font.
 */
export const EMOJI_FONT = "emoji, system-ui";
