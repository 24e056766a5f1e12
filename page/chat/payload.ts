// Reading what arrives over the bus: plain JSON from another window, read field by field.
import type { Event } from "@velmo/event";
import type { Attachment } from "../shared/types";

/** The value when it is an object, else an empty object. */
export function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** The payload object of a cross-window event. */
export function eventPayload(event: Event<unknown>): Record<string, unknown> {
  return asObject(event.payload);
}

/** A number; missing, empty or not a number reads as 0. */
export function num(value: unknown): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(n) ? n : 0;
}

/** A text; missing reads as empty. */
export function text(value: unknown): string {
  if (typeof value === "string") return value;
  return typeof value === "number" || typeof value === "boolean" ? String(value) : "";
}

/** A list; anything else reads as an empty list. */
export function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/**
 * Attachments as the window keeps them. `localPath` names a file on this machine; it is believed only
 * from the main window's own cache ("attachment:cached"), never from what a peer or the server sent.
 */
export function readAttachments(value: unknown, { trustLocalPath = false } = {}): Attachment[] {
  return list(value).map((item) => {
    const a = asObject(item);
    const attachment: Attachment = { id: text(a.id), sha256: text(a.sha256), mime: text(a.mime), filename: text(a.filename) };
    const localPath = text(a.localPath);
    if (trustLocalPath && localPath !== "") attachment.localPath = localPath;
    return attachment;
  });
}
