// The settings file "settings.json": three sections merged over their defaults on load, written whole
// on save, saves applied in the order they are called.
import { exists, readTextFile, writeTextFile } from "@velmo/fs";
import type { StatusChoice } from "../shared";
import type { CachedMessage } from "../shared/windowEvents";
import { fileInFolder, isRecord, jsonText } from "./appFolder";
import { keepAside } from "./damagedFile";

export interface RecentGroup {
  /** Ascending, each once, all above 0, never the user's own id; joined with "-" they are the group's key. */
  memberUserIds: number[];
  memberNames: string[];
  lastUsedTs: number;
  useCount: number;
}

export type { CachedMessage } from "../shared/windowEvents";

export interface PresenceSettings {
  autoAwayMinutes: number;
  defaultStatus: StatusChoice;
  awayMessage: string;
  busyMessage: string;
  onlineMessage: string;
  [key: string]: unknown;
}

export interface ProfileSettings {
  nowPlayingText: string;
  language: string;
  cachedAvatarDataUrl: string;
  lastLoginEmail: string;
  /** Buddy user id (as text) to count. */
  unreadCounts: Record<string, number>;
  recentGroups: RecentGroup[];
  /** Buddy user id (as text) to the messages no conversation window has shown yet. */
  cachedMessages: Record<string, CachedMessage[]>;
  /** Written by earlier versions; moved into the history files by the history store's migration. */
  chatHistory?: Record<string, unknown>;
  [key: string]: unknown;
}

export interface UiSettings {
  messageStyle: string;
  [key: string]: unknown;
}

export interface AppSettings {
  presence: PresenceSettings;
  profile: ProfileSettings;
  ui: UiSettings;
  [key: string]: unknown;
}

const SECTIONS = ["presence", "profile", "ui"] as const;

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

/** Frozen: every change builds a new record. */
export const DEFAULT_SETTINGS: AppSettings = deepFreeze({
  presence: {
    autoAwayMinutes: 5,
    defaultStatus: "auto",
    awayMessage: "AFK",
    busyMessage: "Busy",
    onlineMessage: "",
  },
  profile: {
    nowPlayingText: "",
    language: "",
    cachedAvatarDataUrl: "",
    lastLoginEmail: "",
    unreadCounts: {},
    recentGroups: [],
    cachedMessages: {},
  },
  ui: {
    messageStyle: "classic",
  },
});

function settingsFile(): Promise<string> {
  return fileInFolder([], "settings.json");
}

// The file was there at the last load but could not be read: the next save keeps it beside first.
let damaged = false;

/**
 * The file's sections merged over the defaults. The first run creates the file with the defaults;
 * a file that cannot be read or parsed, or is not an object, reads as the defaults and is left as it is until the next save,
 * which first keeps a copy of it beside.
 */
export async function loadSettings(): Promise<AppSettings> {
  const file = await settingsFile();
  if (!(await exists(file))) {
    damaged = false;
    await writeTextFile(file, jsonText(DEFAULT_SETTINGS));
    return DEFAULT_SETTINGS;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(await readTextFile(file));
  } catch {
    parsed = undefined;
  }
  // A list or a number holds no settings of ours either: kept beside like a file that cannot be parsed.
  damaged = !isRecord(parsed);
  return damaged ? DEFAULT_SETTINGS : mergeOverDefaults(parsed);
}

/**
 * Only the three sections count; each file key replaces its default whole and keeps the default's place.
 * The profile's remembered state is read entry by entry: an entry the windows could not use is dropped,
 * so that one bad entry costs only itself, not the window's start or every later received message.
 */
export function mergeOverDefaults(parsed: unknown): AppSettings {
  const file = isRecord(parsed) ? parsed : {};
  const merged = {} as Record<(typeof SECTIONS)[number], unknown>;
  for (const name of SECTIONS) {
    const section = isRecord(file[name]) ? file[name] : {};
    merged[name] = { ...DEFAULT_SETTINGS[name], ...section };
  }
  const profile = merged.profile as ProfileSettings;
  merged.profile = {
    ...profile,
    unreadCounts: readableCounts(profile.unreadCounts),
    recentGroups: readableRecentGroups(profile.recentGroups),
    cachedMessages: readableCachedMessages(profile.cachedMessages),
  };
  return merged as AppSettings;
}

function readableCounts(value: unknown): Record<string, number> {
  if (!isRecord(value)) return {};
  return Object.fromEntries(
    Object.entries(value).filter((pair): pair is [string, number] => typeof pair[1] === "number" && Number.isFinite(pair[1])),
  );
}

function readableRecentGroups(value: unknown): RecentGroup[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (group): group is RecentGroup =>
      isRecord(group) && Array.isArray(group.memberUserIds) && Array.isArray(group.memberNames),
  );
}

function readableCachedMessages(value: unknown): Record<string, CachedMessage[]> {
  if (!isRecord(value)) return {};
  const kept: Record<string, CachedMessage[]> = {};
  for (const [buddy, list] of Object.entries(value)) {
    if (Array.isArray(list)) kept[buddy] = list.filter(isRecord) as unknown as CachedMessage[];
  }
  return kept;
}

interface WaitingSave {
  text: string;
  callers: { resolve: () => void; reject: (error: unknown) => void }[];
}

// One write at a time. A save called while a write runs waits for it, and a later save takes the
// waiting one's place: the file needs only the newest record, and under a stream of received
// messages a queue of whole-file writes would fall ever further behind what is in memory.
let writing = false;
let waiting: WaitingSave | null = null;

function writeNext(): void {
  const save = waiting;
  waiting = null;
  writing = save !== null;
  if (!save) return;
  void (async () => {
    const file = await settingsFile();
    // A file that cannot be copied is not replaced: the save fails and the next one tries again.
    if (damaged) {
      await keepAside(file);
      damaged = false;
    }
    await writeTextFile(file, save.text);
  })()
    .then(
      () => save.callers.forEach((c) => c.resolve()),
      (error: unknown) => save.callers.forEach((c) => c.reject(error)),
    )
    .finally(writeNext);
}

/**
 * Writes the record whole, exactly as given, after keeping beside a file that the last load could not
 * read. A legacy profile `chatHistory` is written too: only the
 * history migration takes it out (its record lacks the key), so no save loses history not yet migrated.
 * Writes never overlap and the file ends with the last record saved; a save that was replaced by a
 * later one before its write began settles with that later write.
 */
export function saveSettings(settings: AppSettings): Promise<void> {
  const text = jsonText(settings);
  return new Promise<void>((resolve, reject) => {
    if (waiting) {
      waiting.text = text;
      waiting.callers.push({ resolve, reject });
      return;
    }
    waiting = { text, callers: [{ resolve, reject }] };
    if (!writing) writeNext();
  });
}
