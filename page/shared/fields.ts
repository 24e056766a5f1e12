// Reading what a server sends, field by field: each value converted with its default, so that a
// wrong-typed field gives the default and never reaches a window as something else. The socket frames
// and the REST replies are read with these same readers.
import type { Attachment, PresenceInfo } from "./types";

export type Fields = Record<string, unknown>;

export function isPlainObject(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A number, 0 for anything missing, empty or not numeric. */
export function numberField(value: unknown): number {
  if (value === undefined || value === null || value === "") return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** A text; numbers and booleans as written, anything else empty. */
export function textField(value: unknown, fallback = ""): string {
  let text = "";
  if (typeof value === "string") text = value;
  else if (typeof value === "number" || typeof value === "boolean") text = String(value);
  return text === "" ? fallback : text;
}

/** Only the four fields a peer may set: `localPath` comes from this window's own cache alone. */
export function attachmentsField(value: unknown): Attachment[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isPlainObject).map((item) => ({
    id: textField(item.id),
    sha256: textField(item.sha256),
    mime: textField(item.mime),
    filename: textField(item.filename),
  }));
}

/** A one-to-one unread map: keys that are user ids above 0, values as numbers; null when not an object. */
export function unreadMapFrom(value: unknown): Record<string, number> | null {
  if (!isPlainObject(value)) return null;
  const map: Record<string, number> = {};
  for (const [key, count] of Object.entries(value)) {
    const id = Number(key);
    if (Number.isFinite(id) && id > 0) map[key] = numberField(count);
  }
  return map;
}

/** A group unread map: every key, values as numbers; null when not an object. */
export function groupUnreadMapFrom(value: unknown): Record<string, number> | null {
  if (!isPlainObject(value)) return null;
  const map: Record<string, number> = {};
  for (const [key, count] of Object.entries(value)) map[key] = numberField(count);
  return map;
}

/** A presence record, as a presence frame and the presence list both carry it; null without a user id. */
export function presenceFrom(value: Fields): PresenceInfo | null {
  const userId = numberField(value.userId);
  if (userId === 0) return null;
  return {
    userId,
    state: textField(value.state, "offline"),
    note: textField(value.note),
    nowPlaying: textField(value.nowPlaying),
    avatarVersion: numberField(value.avatarVersion),
    device: textField(value.device),
  };
}
