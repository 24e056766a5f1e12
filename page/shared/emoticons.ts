import { protectedRuns } from "./protectedRuns";

export interface EmoticonRule {
  /** The emoticon's usual text form. */
  pattern: string;
  emoji: string;
  /** Finds every occurrence (global). */
  regex: RegExp;
}

/** Applied in this order, each rule to the previous one's result. "-?" is the optional nose. */
export const EMOTICON_RULES: EmoticonRule[] = [
  { pattern: "<3", emoji: "\u2764\uFE0F", regex: /<3/g },
  { pattern: ":)", emoji: "😀", regex: /:-?\)/g },
  { pattern: ";)", emoji: "😉", regex: /;-?\)/g },
  { pattern: ":D", emoji: "😄", regex: /:-?D/gi },
  { pattern: ":P", emoji: "😛", regex: /:-?P/gi },
  { pattern: ":O", emoji: "😮", regex: /:-?O/gi },
  { pattern: ":|", emoji: "😐", regex: /:-?\|/g },
  { pattern: ":S", emoji: "\u{1F635}\u200D\u{1F4AB}", regex: /:-?S/gi },
  { pattern: ":/", emoji: "😕", regex: /:-?\//g },
  { pattern: ":\\", emoji: "🫤", regex: /:-?\\/g },
  { pattern: ":'(", emoji: "😢", regex: /:'\(/g },
  { pattern: ":(", emoji: "🙁", regex: /:-?\(/g },
  { pattern: ":*", emoji: "😘", regex: /:-?\*/g },
  { pattern: "(y)", emoji: "👍", regex: /\(y\)/g },
  { pattern: "O:)", emoji: "😇", regex: /O:-?\)/g },
  { pattern: "3:)", emoji: "😈", regex: /3:-?\)/g },
  { pattern: ":'D", emoji: "😂", regex: /:'D/gi },
  { pattern: "x_x", emoji: "😵", regex: /x_x/gi },
  { pattern: "X_X", emoji: "💀", regex: /X_X/gi },
  { pattern: "o_o", emoji: "👀", regex: /o_o/gi },
  { pattern: "B)", emoji: "😎", regex: /B-?\)/g },
  { pattern: ">:(", emoji: "😠", regex: />:-?\(/g },
  { pattern: "*-*", emoji: "🤩", regex: /\*-?\*/g },
];

/** Offered by the emoticon picker after the rules' own emoji. */
export const TOP100_POPULAR_EMOJIS: string[] = [
  "😭", "😂", "❤️", "🔥", "✨", "🤣", "👍", "😍", "🙏", "😊",
  "🥰", "💕", "🎉", "😘", "💜", "🥺", "✅", "😅", "🚀", "💪",
  "🎊", "😁", "💖", "👏", "🙌", "💗", "😎", "🤩", "💙", "🤗",
  "👀", "💛", "🙂", "😢", "🤔", "😏", "🫶", "💚", "🤭", "😜",
  "🌟", "💀", "🥳", "😤", "🤷", "🙃", "💔", "🎶", "👑", "🤦",
  "😱", "🌈", "💯", "🔴", "😇", "🤢", "💋", "😴", "🤡", "🎁",
  "⭐", "🍕", "☀️", "🐶", "🤯", "💰", "🙄", "💐", "🎂", "🤤",
  "😋", "☕", "🎵", "💫", "🌺", "🤞", "👋", "🌙", "😈", "🦋",
  "🤝", "💍", "🏆", "📸", "💸", "🎯", "⚡", "🌸", "🤪", "👉",
  "🔗", "😌", "🥂", "🎤", "💝", "\u{1F642}\u200D\u2195\uFE0F", "☺️", "🫠", "💞", "🎬",
];

export function replaceEmoticons(stretch: string): string {
  return EMOTICON_RULES.reduce((text, rule) => text.replace(rule.regex, rule.emoji), stretch);
}

/** Replaces emoticons everywhere except inside links and e-mail addresses. */
export function applyEmoticons(text: string): string {
  let result = "";
  let from = 0;
  for (const run of protectedRuns(text)) {
    result += replaceEmoticons(text.slice(from, run.start)) + text.slice(run.start, run.end);
    from = run.end;
  }
  return result + replaceEmoticons(text.slice(from));
}
