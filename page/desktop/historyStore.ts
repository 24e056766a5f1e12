// The main window's local message history: one file per buddy and day with a "latest.json" day
// pointer per buddy, one file per group session, and the migrations from earlier versions' storage.
//
// A/history/u_<owner>/b_<buddy>/<YYYY-MM-DD>.json   the day's newest 250 entries, in time order
// A/history/u_<owner>/b_<buddy>/latest.json          {"day": "<YYYY-MM-DD>"}, only ever moves forward
// A/history/<buddy>.json                             legacy, read by the migration only, for its owner
// A/group-history/u_<owner>/s_<session>.json         at most 1000 messages
import { exists, readTextFile } from "@velmo/fs";
import { getMessageHistory, type Attachment, type Buddy, type MessageHistoryPage } from "../shared";
import { appPath, fileInFolder, isRecord, writeJson } from "./appFolder";
import type { AppSettings } from "./settings";
import { dateKeyFromTs, daysAround, isBeyondAnyClock, startOfTodayTs, validDayKey } from "./dayKeys";
import { appendCapped, dayOf, groupByDay, idText, insertByTime, mergeDay, tsOf } from "./historyMerge";
import { createHistoryQueries, type ChatHistoryReply } from "./historyQueries";
import type { GroupChatMessage, HistoryEntry } from "./historyTypes";
import { ListFiles, type ListPlace } from "./listFiles";

export const HISTORY_LIMIT_PER_BUDDY = 250;
export const HISTORY_LIMIT_PER_GROUP = 1000;

export interface HistoryStoreOptions {
  /** The signed-in user's id at the time of each call; 0 means nobody, and the store does nothing. */
  getOwnerId: () => number;
  /**
   * The account the earlier versions' per-buddy files belong to, at the time of each call; 0 while
   * unknown. Only that account's store migrates them: they name no account, and stay on disk.
   */
  getLegacyOwnerId?: () => number;
  /** The server's history pages; the REST client's by default. */
  getMessageHistory?: (buddyId: number, limit?: number, before?: string) => Promise<MessageHistoryPage>;
}

export interface HistoryStore {
  readonly HISTORY_LIMIT_PER_BUDDY: number;
  readonly HISTORY_LIMIT_PER_GROUP: number;
  /** `nextId`: the message that follows this one at the server, when known (a server page's). */
  appendHistory(buddyUserId: number, entry: HistoryEntry, nextId?: string): Promise<void>;
  updateHistoryMessageAttachments(buddyUserId: number, msgId: string, attachments: Attachment[], ts?: number): Promise<void>;
  migrateHistoryFromSettings(settings: AppSettings): Promise<AppSettings>;
  appendGroupHistory(sessionId: string, message: GroupChatMessage): Promise<void>;
  ensureGroupHistoryLoaded(sessionId: string): Promise<GroupChatMessage[]>;
  getHistoryForChatRequest(buddyUserId: number, limit?: number, before?: string, localOnly?: boolean): Promise<ChatHistoryReply>;
  prefetchLatestHistoryForBuddies(buddies: Buddy[], options?: { force?: boolean; limit?: number }): Promise<void>;
  /**
   * Fetches what the server holds between its newest page and the local files; each page to `onPage`.
   * True when it got to its end, false when the server failed it (or nobody is signed in).
   */
  catchUpHistory(buddyUserId: number, onPage: (page: ChatHistoryReply) => unknown): Promise<boolean>;
  dateKeyFromTs(ts: number): string;
  startOfTodayTs(): number;
  readLatestDay(buddyUserId: number): Promise<string | null>;
  ensureHistoryLoaded(buddyUserId: number, day: string): Promise<HistoryEntry[]>;
  migrateLegacyPerBuddyFileIfNeeded(buddyUserId: number): Promise<void>;
  /** True when a message with the entry's id is stored under any day its time may have been filed under. */
  hasHistoryEntry(buddyUserId: number, entry: HistoryEntry): Promise<boolean>;
}

/** The store without its queries, which are built on it. */
export type HistoryStoreBase = Omit<
  HistoryStore,
  "getHistoryForChatRequest" | "prefetchLatestHistoryForBuddies" | "catchUpHistory"
>;

// User ids become folder and file names: only positive whole numbers are taken.
function validUserId(id: unknown): number | null {
  const n = Number(id);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

function validSessionId(id: unknown): string | null {
  const text = typeof id === "string" ? id : id === undefined || id === null ? "" : String(id);
  return text === "" || text.includes("/") || text.includes("\\") ? null : text;
}

export function createHistoryStore(options: HistoryStoreOptions): HistoryStore {
  const { getOwnerId, getLegacyOwnerId = () => 0 } = options;
  const days = new ListFiles<HistoryEntry>();
  const groups = new ListFiles<GroupChatMessage>();
  // The day pointers as last read or written (nothing else writes them while the store lives).
  const latestDays = new Map<string, string | null>();
  // Buddies whose legacy file needs no more looking at.
  const legacyDone = new Set<string>();
  // Per buddy, the changes (appends, attachment updates, pointer moves, migrations) run one at a time,
  // in call order: an update never overtakes the append of its message, the later day always wins.
  const buddyQueues = new Map<string, Promise<unknown>>();

  const owner = () => validUserId(getOwnerId()) ?? 0;

  function forBuddy<T>(ownerId: number, buddy: number, change: () => Promise<T>): Promise<T> {
    const key = `${ownerId}:${buddy}`;
    const run = (buddyQueues.get(key) ?? Promise.resolve()).then(change);
    buddyQueues.set(
      key,
      run.catch(() => {}),
    );
    return run;
  }

  const buddyFolder = (ownerId: number, buddy: number) => ["history", `u_${ownerId}`, `b_${buddy}`];

  function dayPlace(ownerId: number, buddy: number, day: string): ListPlace {
    return { key: `${ownerId}:${buddy}:${day}`, path: () => fileInFolder(buddyFolder(ownerId, buddy), `${day}.json`) };
  }

  function groupPlace(ownerId: number, sessionId: string): ListPlace {
    return {
      key: `${ownerId}:${sessionId}`,
      path: () => fileInFolder(["group-history", `u_${ownerId}`], `s_${sessionId}.json`),
    };
  }

  const pointerPath = (ownerId: number, buddy: number) => fileInFolder(buddyFolder(ownerId, buddy), "latest.json");

  async function readLatest(ownerId: number, buddy: number): Promise<string | null> {
    const key = `${ownerId}:${buddy}`;
    if (latestDays.has(key)) return latestDays.get(key)!;
    const path = await pointerPath(ownerId, buddy);
    let day: string | null = null;
    try {
      if (await exists(path)) {
        const parsed: unknown = JSON.parse(await readTextFile(path));
        day = validDayKey(isRecord(parsed) ? parsed.day : undefined);
        // Left by a faulty clock or server: it would hide every later day, since the pointer only moves
        // forward. A later day written before a time-zone change is kept.
        if (day !== null && isBeyondAnyClock(day)) day = null;
      }
    } catch {
      // Missing or unreadable: no latest day.
    }
    if (!latestDays.has(key)) latestDays.set(key, day);
    return latestDays.get(key)!;
  }

  /** Runs inside the buddy's queue. Day keys compare as texts. */
  async function advanceLatestDay(ownerId: number, buddy: number, day: string): Promise<void> {
    const current = await readLatest(ownerId, buddy);
    if (current !== null && current >= day) return;
    await writeJson(await pointerPath(ownerId, buddy), { day });
    latestDays.set(`${ownerId}:${buddy}`, day);
  }

  /** Files entries of an earlier version under their days (sorted, merged, capped), written at once. */
  async function migrateEntries(ownerId: number, buddy: number, entries: unknown[]): Promise<void> {
    const byDay = groupByDay(entries, Date.now());
    const dayKeys = [...byDay.keys()].sort();
    for (const day of dayKeys) {
      const place = dayPlace(ownerId, buddy, day);
      await days.modify(place, (list) => mergeDay(list, byDay.get(day)!, HISTORY_LIMIT_PER_BUDDY) as HistoryEntry[]);
      await days.writeNow(place);
    }
    await advanceLatestDay(ownerId, buddy, dayKeys[dayKeys.length - 1]!);
  }

  /** Runs inside the buddy's queue. Failures reach the caller, which drops them. */
  async function migrateLegacyFile(ownerId: number, buddy: number): Promise<void> {
    const key = `${ownerId}:${buddy}`;
    if (legacyDone.has(key) || validUserId(getLegacyOwnerId()) !== ownerId) return;
    if ((await readLatest(ownerId, buddy)) === null) {
      const path = await appPath("history", `${buddy}.json`);
      if (await exists(path)) {
        const parsed: unknown = JSON.parse(await readTextFile(path));
        if (Array.isArray(parsed) && parsed.length > 0) await migrateEntries(ownerId, buddy, parsed);
      }
    }
    // Once the pointer exists the legacy file is never read again; it stays on disk as it is.
    legacyDone.add(key);
  }

  /** Whether a day other than `day` that the entry's time may have been filed under holds its id. */
  async function storedNearby(ownerId: number, buddy: number, entry: HistoryEntry, day: string): Promise<boolean> {
    const id = idText(entry);
    if (!id) return false;
    for (const other of daysAround(tsOf(entry))) {
      if (other === day) continue;
      const list = await days.load(dayPlace(ownerId, buddy, other));
      if (list.some((e) => idText(e) === id)) return true;
    }
    return false;
  }

  async function append(ownerId: number, buddy: number, entry: HistoryEntry, nextId?: string): Promise<void> {
    const day = dayOf(entry, Date.now());
    await migrateLegacyFile(ownerId, buddy).catch(() => {});
    const place = dayPlace(ownerId, buddy, day);
    const id = idText(entry);
    // Filed under a neighbouring day while the machine was in another time zone: stored once.
    if (await storedNearby(ownerId, buddy, entry, day)) return;
    const added = await days.modify(place, (list) =>
      id && list.some((e) => idText(e) === id) ? list : insertByTime(list, entry, HISTORY_LIMIT_PER_BUDDY, nextId),
    );
    if (!added) return;
    days.scheduleWrite(place);
    // The pointer is a hint for the readers: when it cannot be written the entry is still written.
    await advanceLatestDay(ownerId, buddy, day).catch(() => {});
  }

  async function updateAttachments(ownerId: number, buddy: number, msgId: string, attachments: Attachment[], ts?: number) {
    const day = ts ? dateKeyFromTs(ts) : await readLatest(ownerId, buddy);
    if (!day) return;
    const place = dayPlace(ownerId, buddy, day);
    const changed = await days.modify(place, (list) => {
      const at = list.findIndex((e) => idText(e) === msgId);
      return at < 0 ? list : list.map((e, i) => (i === at ? { ...e, attachments } : e));
    });
    if (changed) days.scheduleWrite(place);
  }

  const base: HistoryStoreBase = {
    HISTORY_LIMIT_PER_BUDDY,
    HISTORY_LIMIT_PER_GROUP,
    dateKeyFromTs,
    startOfTodayTs,

    async appendHistory(buddyUserId, entry, nextId) {
      const ownerId = owner();
      const buddy = validUserId(buddyUserId);
      if (!ownerId || !buddy) return;
      await forBuddy(ownerId, buddy, () => append(ownerId, buddy, entry, nextId)).catch(() => {});
    },

    async updateHistoryMessageAttachments(buddyUserId, msgId, attachments, ts) {
      const ownerId = owner();
      const buddy = validUserId(buddyUserId);
      if (!ownerId || !buddy) return;
      const when = Number(ts) || 0;
      await forBuddy(ownerId, buddy, () => updateAttachments(ownerId, buddy, String(msgId), attachments, when)).catch(
        () => {},
      );
    },

    async migrateHistoryFromSettings(settings) {
      const ownerId = owner();
      const profile = isRecord(settings) && isRecord(settings.profile) ? settings.profile : undefined;
      const history = profile?.chatHistory;
      if (!ownerId || !profile || !isRecord(history) || Object.keys(history).length === 0) return settings;
      try {
        for (const [key, entries] of Object.entries(history)) {
          const buddy = validUserId(key);
          if (!buddy || !Array.isArray(entries) || entries.length === 0) continue;
          await forBuddy(ownerId, buddy, () => migrateEntries(ownerId, buddy, entries));
        }
      } catch {
        // The caller then does not save, and the next start tries again.
        return settings;
      }
      const { chatHistory: _migrated, ...rest } = profile;
      return { ...settings, profile: rest as AppSettings["profile"] };
    },

    async appendGroupHistory(sessionId, message) {
      const ownerId = owner();
      const session = validSessionId(sessionId);
      if (!ownerId || session === null) return;
      const place = groupPlace(ownerId, session);
      const id = idText(message);
      try {
        const added = await groups.modify(place, (list) =>
          id && list.some((m) => idText(m) === id) ? list : appendCapped(list, message, HISTORY_LIMIT_PER_GROUP),
        );
        if (added) groups.scheduleWrite(place);
      } catch {
        // Nothing to store it in.
      }
    },

    async ensureGroupHistoryLoaded(sessionId) {
      const ownerId = owner();
      const session = validSessionId(sessionId);
      if (!ownerId || session === null) return [];
      return groups.load(groupPlace(ownerId, session));
    },

    async readLatestDay(buddyUserId) {
      const ownerId = owner();
      const buddy = validUserId(buddyUserId);
      return ownerId && buddy ? readLatest(ownerId, buddy) : null;
    },

    async ensureHistoryLoaded(buddyUserId, day) {
      const ownerId = owner();
      const buddy = validUserId(buddyUserId);
      const key = validDayKey(day);
      if (!ownerId || !buddy || !key) return [];
      return days.load(dayPlace(ownerId, buddy, key));
    },

    async hasHistoryEntry(buddyUserId, entry) {
      const ownerId = owner();
      const buddy = validUserId(buddyUserId);
      if (!ownerId || !buddy || !idText(entry)) return false;
      const day = dayOf(entry, Date.now());
      const here = await days.load(dayPlace(ownerId, buddy, day));
      return here.some((e) => idText(e) === idText(entry)) || storedNearby(ownerId, buddy, entry, day);
    },

    async migrateLegacyPerBuddyFileIfNeeded(buddyUserId) {
      const ownerId = owner();
      const buddy = validUserId(buddyUserId);
      if (!ownerId || !buddy) return;
      await forBuddy(ownerId, buddy, () => migrateLegacyFile(ownerId, buddy)).catch(() => {});
    },
  };

  const queries = createHistoryQueries(base, {
    getOwnerId: owner,
    getMessageHistory: options.getMessageHistory ?? getMessageHistory,
  });
  return { ...base, ...queries };
}
