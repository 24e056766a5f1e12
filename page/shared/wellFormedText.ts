/**
 * The text with every lone UTF-16 surrogate replaced by U+FFFD. A lone surrogate has no UTF-8 form:
 * the shell's message channel and the server both refuse JSON that carries one, so a message holding
 * one would be shown as sent and never arrive.
 */
export function wellFormedText(text: string): string {
  return text.replace(/\p{Cs}/gu, "\uFFFD");
}
