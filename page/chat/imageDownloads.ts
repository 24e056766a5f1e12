// Image attachments the window downloads itself, with the stored token, one at a time.
import { emit } from "@velmo/event";
import { LONG_REQUEST_LIMIT_MS, fetchWithToken, getToken } from "../shared";
import { WINDOW_EVENTS } from "../shared/windowEvents";
import type { ChatMessage } from "./chatModel";

/**
 * The object URL of an image attachment, remembered in `known` for the id; null when there is no id,
 * no token or no success. A 401 tells the main window that the token was refused.
 */
export async function downloadImageAttachment(id: string, known: Map<string, string>): Promise<string | null> {
  if (id === "") return null;
  const remembered = known.get(id);
  if (remembered) return remembered;
  const token = getToken();
  if (!token) return null;
  try {
    const image = await fetchWithToken(`/attachments/${encodeURIComponent(id)}`, token, {}, LONG_REQUEST_LIMIT_MS, async (response) => {
      if (response.status === 401) emit(WINDOW_EVENTS.AUTH_REQUIRED, { reason: `http 401 /attachments/${id}` }).catch(() => {});
      return response.ok ? response.blob() : null;
    });
    if (!image) return null;
    const url = URL.createObjectURL(image);
    known.set(id, url);
    return url;
  } catch {
    return null;
  }
}

/** The ids of the image attachments that still need a download, in list order. */
export function missingImageIds(messages: readonly ChatMessage[], known: ReadonlyMap<string, string>): string[] {
  const ids: string[] = [];
  for (const message of messages) {
    for (const attachment of message.attachments ?? []) {
      const id = attachment.id;
      if (id && (attachment.mime ?? "").startsWith("image/") && !known.has(id) && !ids.includes(id)) ids.push(id);
    }
  }
  return ids;
}
