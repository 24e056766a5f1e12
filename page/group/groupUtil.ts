// The group window's own helpers: reading the URL and event payloads, times, ids, titles and the
// avatar gallery. The buddy list keeps its own copies of the title helpers with its own limits.
import type { Event } from "@velmo/event";

/** One member of the group as the window knows it. */
export interface GroupParticipant {
  id: number;
  name: string;
  /** "active", or "pending" for someone invited who has not joined yet. */
  status: string;
  /** "creator" or "member". */
  role: string;
}

/** What the window knows of a user's presence; a user missing from the map counts as offline. */
export interface PresenceEntry {
  state: string;
  avatarVersion: number;
}

export type PresenceMap = Readonly<Record<number, PresenceEntry>>;

export interface GridPlacement {
  gridColumn: string;
  gridRow: string;
}

export interface GalleryLayout {
  gridTemplateColumns: string;
  gridTemplateRows: string;
  tileAt(index: number): GridPlacement;
}

/** The gallery shows at most this many tiles. */
export const GALLERY_MAX = 4;

/** The title limit of the group window's header. */
export const GROUP_TITLE_LIMIT = 44;

export const PUMPKIN = "\u{1F383}";

/** The value of a query parameter of this window's URL; "" when absent. */
export function getQueryParam(name: string): string {
  try {
    return new URLSearchParams(window.location.search).get(name) ?? "";
  } catch {
    return "";
  }
}

export function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
}

export function eventPayload(event: Event<unknown> | unknown): Record<string, unknown> {
  return asObject(asObject(event).payload);
}

/** A field as text: "" when missing. */
export function textOf(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

/** A field as a number: 0 when missing or not a number. */
export function numberOf(value: unknown): number {
  if (value === undefined || value === null || value === "") return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** Hour and minute on a 24-hour clock in the web view's locale; "" for no time. */
export function formatShortTime(ts: number | null | undefined): string {
  if (!ts) return "";
  try {
    return new Date(ts).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
  } catch {
    return "";
  }
}

export function newClientMsgId(): string {
  const source = globalThis.crypto;
  if (source && typeof source.randomUUID === "function") return source.randomUUID();
  return `c_${Date.now()}_${Math.random().toString(16).slice(2)}`;
}

/** The trimmed text, cut to `limit` characters with "..." standing for the rest. */
export function truncateText(text: string, limit: number): string {
  const trimmed = text.trim();
  // By code point, so that a cut never splits an emoji's surrogate pair.
  const chars = Array.from(trimmed);
  if (chars.length <= limit) return trimmed;
  return chars.slice(0, Math.max(0, limit - 3)).join("") + "...";
}

export function isPumpkinMessage(body: string): boolean {
  return body.trim() === PUMPKIN;
}

export function isDefaultGroupName(name: string): boolean {
  const trimmed = name.trim();
  return trimmed === "" || /^group\s*chat$/i.test(trimmed);
}

/** Active members before pending ones, each by name; the first four. */
export function sortGalleryParticipants(participants: readonly GroupParticipant[]): GroupParticipant[] {
  const rank = (p: GroupParticipant) => (p.status === "active" ? 0 : 1);
  return [...participants]
    .sort((a, b) => (a.status === b.status ? a.name.localeCompare(b.name) : rank(a) - rank(b)))
    .slice(0, GALLERY_MAX);
}

const at = (gridColumn: string, gridRow: string): GridPlacement => ({ gridColumn, gridRow });

/** The grid of square cells inside the gallery box for `count` tiles. */
export function galleryLayout(count: number): GalleryLayout {
  if (count <= 1) return { gridTemplateColumns: "1fr", gridTemplateRows: "1fr", tileAt: () => at("1", "1") };
  if (count === 2) return { gridTemplateColumns: "1fr 1fr", gridTemplateRows: "1fr", tileAt: (i) => at(String(i + 1), "1") };
  if (count === 3) {
    // The first tile runs the full height on the left, the other two stack on the right.
    return {
      gridTemplateColumns: "1fr 1fr",
      gridTemplateRows: "1fr 1fr",
      tileAt: (i) => (i === 0 ? at("1", "1 / span 2") : at("2", String(i))),
    };
  }
  return {
    gridTemplateColumns: "1fr 1fr",
    gridTemplateRows: "1fr 1fr",
    tileAt: (i) => at(String((i % 2) + 1), String(Math.floor(i / 2) + 1)),
  };
}
