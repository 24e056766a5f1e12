// After a message with attachments is stored: each attachment cached in turn, the stored message given
// the local paths, and its conversation window told. Any failure on the way ends it silently.
import { emitTo } from "@velmo/event";
import { WINDOW_EVENTS, type Attachment } from "../../shared";
import { cacheAttachment, type HistoryStore } from "../../desktop";
import { chatLabel } from "../windows/specs";

/** The attachment without a local path: only the main window's own cache may set one. */
export function withoutLocalPath(attachment: Attachment): Attachment {
  const { localPath: _ignored, ...rest } = attachment;
  return rest;
}

export async function cacheAndAnnounce(
  history: HistoryStore,
  buddyUserId: number,
  msgId: string,
  attachments: readonly Attachment[],
  ts: number,
): Promise<void> {
  try {
    const cached: Attachment[] = [];
    for (const attachment of attachments) {
      const localPath = await cacheAttachment(attachment);
      const plain = withoutLocalPath(attachment);
      cached.push(localPath ? { ...plain, localPath } : plain);
    }
    await history.updateHistoryMessageAttachments(buddyUserId, msgId, cached, ts);
    await emitTo(chatLabel(buddyUserId), WINDOW_EVENTS.ATTACHMENT_CACHED, { buddyUserId, msgId, attachments: cached });
  } catch {
    // The message stays stored without its local paths.
  }
}
