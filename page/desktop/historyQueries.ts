// Answering a conversation window's history request (the server first, the local day files as the
// fall-back) and pulling every buddy's newest messages into the local files after the buddy list loads.
import { serverTimeMs, type Buddy, type MessageHistoryPage, type ServerMessage } from "../shared";
import { dateKeyFromTs, startOfTodayTs } from "./dayKeys";
import type { HistoryStoreBase } from "./historyStore";
import type { HistoryEntry } from "./historyTypes";
import type { ChatHistoryReply as SharedReply } from "../shared/windowEvents";

export type { ChatHistoryRequest } from "../shared/windowEvents";

/** What the store answers; the main window adds `buddyUserId` before it sends it. */
export type ChatHistoryReply = Omit<SharedReply, "buddyUserId">;

const MAX_LIMIT = 250;
const EARLIER_DAY_MAX = 20;
const PREFETCH_MAX = 20;
const PREFETCH_BATCH = 4;
const PREFETCH_COOL_DOWN_MS = 30000;

export function clampLimit(limit: unknown, fallback: number, max: number): number {
  const n = Number(limit) || fallback;
  return Math.min(max, Math.max(1, n));
}

export function toHistoryEntry(message: ServerMessage, buddyUserId: number): HistoryEntry {
  return {
    id: message.id,
    dir: message.fromUserId === buddyUserId ? "in" : "out",
    body: message.body,
    ts: serverTimeMs(message.tsUnix),
    attachments: message.attachments,
  };
}

interface QueryDeps {
  getOwnerId: () => number;
  getMessageHistory: (buddyId: number, limit?: number, before?: string) => Promise<MessageHistoryPage>;
}

export function createHistoryQueries(store: HistoryStoreBase, deps: QueryDeps) {
  let running = false;
  let notBefore = 0;

  async function localRead(buddy: number, limit: number): Promise<ChatHistoryReply> {
    await store.migrateLegacyPerBuddyFileIfNeeded(buddy);
    const today = dateKeyFromTs(Date.now());
    const todays = await store.ensureHistoryLoaded(buddy, today);
    if (todays.length > 0) {
      return { messages: todays.slice(-limit), isFallback: true, hasMoreOlder: todays.length > limit, dayKey: today };
    }
    const latest = await store.readLatestDay(buddy);
    const empty = { messages: [], isFallback: true, hasMoreOlder: false };
    if (latest === null) return empty;
    const list = await store.ensureHistoryLoaded(buddy, latest);
    if (list.length === 0) return empty;
    const messages = list.slice(-Math.min(limit, EARLIER_DAY_MAX));
    return {
      messages,
      isFallback: true,
      hasMoreOlder: list.length > messages.length,
      dayKey: latest,
      cutoffTs: startOfTodayTs(),
    };
  }

  async function storeAll(buddy: number, messages: ServerMessage[]): Promise<HistoryEntry[]> {
    const entries = messages.map((m) => toHistoryEntry(m, buddy));
    for (const entry of entries) await store.appendHistory(buddy, entry);
    return entries;
  }

  async function getHistoryForChatRequest(
    buddyUserId: number,
    limit?: number,
    before?: string,
    localOnly?: boolean,
  ): Promise<ChatHistoryReply> {
    if (!deps.getOwnerId()) return { messages: [], isFallback: false, hasMoreOlder: false };
    const n = clampLimit(limit, MAX_LIMIT, MAX_LIMIT);
    if (localOnly) return localRead(buddyUserId, n);
    try {
      const page = await deps.getMessageHistory(buddyUserId, n, before || undefined);
      if (Array.isArray(page?.messages) && page.messages.length > 0) {
        console.log(`[historyStore] Loaded ${page.messages.length} messages from server for buddy ${buddyUserId}`);
        const messages = await storeAll(buddyUserId, page.messages);
        return { messages, isFallback: false, hasMoreOlder: Boolean(page.hasMore), dayKey: dateKeyFromTs(Date.now()) };
      }
    } catch (e) {
      console.warn("[historyStore] Failed to load history from server, falling back to local files:", e);
    }
    // Older pages never come from the local files.
    if (before) return { messages: [], isFallback: false, hasMoreOlder: false };
    return localRead(buddyUserId, n);
  }

  async function prefetchOne(buddy: Buddy, k: number): Promise<void> {
    try {
      const page = await deps.getMessageHistory(buddy.userId, k);
      if (Array.isArray(page?.messages) && page.messages.length > 0) await storeAll(buddy.userId, page.messages);
    } catch (e) {
      console.warn(`[historyStore] Failed to prefetch latest history for buddy ${buddy.userId}:`, e);
    }
  }

  async function prefetchLatestHistoryForBuddies(
    buddies: Buddy[],
    options: { force?: boolean; limit?: number } = {},
  ): Promise<void> {
    const force = Boolean(options.force);
    const k = clampLimit(options.limit, 5, PREFETCH_MAX);
    if (!Array.isArray(buddies) || buddies.length === 0) return;
    if (running || (!force && Date.now() < notBefore)) return;
    running = true;
    notBefore = Date.now() + PREFETCH_COOL_DOWN_MS;
    try {
      for (let i = 0; i < buddies.length; i += PREFETCH_BATCH) {
        await Promise.all(buddies.slice(i, i + PREFETCH_BATCH).map((b) => prefetchOne(b, k)));
      }
    } finally {
      running = false;
    }
  }

  return { getHistoryForChatRequest, prefetchLatestHistoryForBuddies };
}
