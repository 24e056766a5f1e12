// The composer's pure rules: what the send button says, the emoji the panel offers, and the names of
// pasted images.
import { EMOTICON_RULES, TOP100_POPULAR_EMOJIS } from "../shared";

/** The send button's tooltip key. */
export function sendTooltipKey({ canSend, isAuthed, buddyOffline }: { canSend: boolean; isAuthed: boolean; buddyOffline: boolean }): string {
  if (canSend) return "chat.sendMessage";
  if (!isAuthed) return "chat.notLoggedIn";
  return buddyOffline ? "chat.buddyOfflineStored" : "chat.sendHint";
}

/** The rules' emoji in rule order, then the popular ones, each once at its first place. */
export const EMOTICON_PANEL_ITEMS: readonly string[] = [
  ...new Set([...EMOTICON_RULES.map((rule) => rule.emoji), ...TOP100_POPULAR_EMOJIS]),
];

/** What a clipboard item offers: its type and, when it has one, its file. */
export interface ClipboardItemLike {
  type: string;
  getAsFile(): File | null;
}

/**
 * The image files of a paste. A file keeps its own name unless it is unnamed or "blob" (a screenshot);
 * then it is named "pasted-<ms>.<subtype>".
 */
export function pastedImageFiles(items: readonly ClipboardItemLike[], now: number): File[] {
  const files: File[] = [];
  for (const item of items) {
    if (!item.type.startsWith("image/")) continue;
    const file = item.getAsFile();
    if (!file) continue;
    if (file.name && file.name !== "blob") {
      files.push(file);
      continue;
    }
    const type = file.type || "image/png";
    const subtype = type.slice(type.indexOf("/") + 1) || "png";
    files.push(new File([file], `pasted-${now}.${subtype}`, { type }));
  }
  return files;
}

/** Whether the clipboard holds any image, in which case the usual paste is cancelled. */
export const hasImageItems = (items: readonly ClipboardItemLike[]): boolean => items.some((item) => item.type.startsWith("image/"));
