// Answering a conversation window's history request (the server first, the local day files as the
// fall-back), pulling every buddy's newest messages into the local files after the buddy list loads,
// and the catch-up that fetches what the server holds between its newest page and the local files.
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
/** The most messages one catch-up fetches; "Load earlier" goes on from where it stopped. */
export const CATCH_UP_BOUND = 1000;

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

/** An entry to store, with the id of the message that follows it at the server, when known. */
interface Placed {
  entry: HistoryEntry;
  nextId?: string;
}

/**
 * A stretch of the server's order not yet fetched: the messages below `id`, the oldest message fetched
 * above them, down to the local files.
 */
interface Gap {
  id: string;
  /** The ids that pages have shown to lie above it at the server. */
  above: Set<string>;
}

/** One page of a catch-up, newest page first; each page in time order. */
export type CatchUpPage = ChatHistoryReply;

interface QueryDeps {
  getOwnerId: () => number;
  getMessageHistory: (buddyId: number, limit?: number, before?: string) => Promise<MessageHistoryPage>;
}

export function createHistoryQueries(store: HistoryStoreBase, deps: QueryDeps) {
  let running = false;
  let notBefore = 0;
  // Per buddy, newest first, the gaps that catch-ups left where they stopped short of the local files
  // (at their bound, or when the server failed). A window that showed the files' messages below a gap
  // has a hole there; one whose oldest message lies above it reaches it by paging from that message.
  const gaps = new Map<number, Gap[]>();

  function setGaps(buddy: number, list: Gap[]): void {
    if (list.length > 0) gaps.set(buddy, list);
    else gaps.delete(buddy);
  }

  /**
   * What a contiguous run of the server's order (oldest first) shows of each gap: the ids above it. A
   * run that does not hold the gap lies wholly above it when one of its ids does, or when it ends at
   * the server's newest message.
   */
  function learn(buddy: number, run: string[], newest: boolean): void {
    for (const gap of gaps.get(buddy) ?? []) {
      const at = run.indexOf(gap.id);
      const above = at >= 0 ? run.slice(at + 1) : newest || run.some((id) => gap.above.has(id)) ? run : [];
      for (const id of above) gap.above.add(id);
    }
  }

  /**
   * Walks one server page from its newest message back: the messages the local files do not hold (in
   * the server's order), whether the walk met the local history (a stored message older than one
   * that was missing), and the ids it looked at, newest first.
   */
  async function walkPage(buddy: number, messages: ServerMessage[], seenMissing: boolean, above?: string) {
    const entries = messages.map((m) => toHistoryEntry(m, buddy));
    const missing: Placed[] = [];
    const walked: string[] = [];
    let met = false;
    for (let i = entries.length - 1; i >= 0 && !met; i--) {
      const entry = entries[i]!;
      walked.push(entry.id);
      if (!(await store.hasHistoryEntry(buddy, entry))) {
        missing.unshift({ entry, nextId: entries[i + 1]?.id ?? above });
        seenMissing = true;
      } else {
        met = seenMissing;
      }
    }
    return { entries, missing, met, seenMissing, walked };
  }

  /** Newest first, each beside the one that follows it at the server, so that equal times keep the server's order. */
  async function storePlaced(buddy: number, placed: Placed[]): Promise<void> {
    for (const { entry, nextId } of [...placed].reverse()) await store.appendHistory(buddy, entry, nextId);
  }

  const serverPage = (entries: HistoryEntry[], hasMoreOlder: boolean): ChatHistoryReply => ({
    messages: entries,
    isFallback: false,
    hasMoreOlder,
    dayKey: dateKeyFromTs(Date.now()),
  });

  /**
   * Fetches the server's history from its newest message back until it meets the local files, the
   * server has no more, or the bound is reached; `onPage` gets each page as it comes. A first page
   * holding nothing new ends the walk at once. Never fails: a server failure ends the walk, and
   * leaves a gap where it stopped. Resolves true when the walk reached its end (the files, the
   * server's first message or the bound), false when it could not.
   */
  async function catchUpHistory(buddyUserId: number, onPage: (page: CatchUpPage) => unknown): Promise<boolean> {
    if (!deps.getOwnerId()) return false;
    const missing: Placed[] = [];
    const walked: string[] = [];
    // Every id this walk's pages held: a contiguous stretch from the server's newest message down.
    const fetchedIds: string[] = [];
    let before: string | undefined;
    let fetched = 0;
    let seenMissing = false;
    let met = false;
    let exhausted = false;
    // Where this walk stopped short of the local files, if it did.
    let stoppedAt: string | undefined;
    let finished = false;
    try {
      for (;;) {
        const page = await deps.getMessageHistory(buddyUserId, MAX_LIMIT, before);
        const messages = Array.isArray(page?.messages) ? page.messages : [];
        if (messages.length === 0) break;
        console.log(`[historyStore] Catching up ${messages.length} messages from server for buddy ${buddyUserId}`);
        const ids = messages.map((m) => m.id);
        learn(buddyUserId, before ? [...ids, before] : ids, !before);
        fetchedIds.push(...ids);
        const walk = await walkPage(buddyUserId, messages, seenMissing, before);
        seenMissing = walk.seenMissing;
        met = walk.met;
        walked.push(...walk.walked);
        // Older pages go first, so that the whole stays in the server's order.
        missing.unshift(...walk.missing);
        fetched += messages.length;
        before = messages[0]!.id;
        exhausted = !page.hasMore;
        const more = Boolean(page.hasMore) && !walk.met && seenMissing;
        // Whole pages: the window may hold only part of what the files hold.
        await onPage(serverPage(walk.entries, Boolean(page.hasMore)));
        if (!more) break;
        if (fetched >= CATCH_UP_BOUND) {
          stoppedAt = before;
          break;
        }
      }
      finished = true;
    } catch (e) {
      console.warn(`[historyStore] Failed to catch up history for buddy ${buddyUserId}:`, e);
      // Cut off while still short of the files: what lies below the last page is a gap.
      if (seenMissing && !met && before) stoppedAt = before;
    }
    // A gap is filled when this walk went on below its oldest message (to the files, or to a gap of
    // its own further down), or took in everything down to the server's first message.
    const passed = (gap: string) => {
      const at = walked.indexOf(gap);
      return at >= 0 && (at < walked.length - 1 || (exhausted && !met));
    };
    const left = (gaps.get(buddyUserId) ?? []).filter((gap) => gap.id !== stoppedAt && !passed(gap.id));
    const made = stoppedAt ? [{ id: stoppedAt, above: new Set(fetchedIds.filter((id) => id !== stoppedAt)) }] : [];
    setGaps(buddyUserId, [...made, ...left]);
    await storePlaced(buddyUserId, missing);
    return finished;
  }

  /**
   * The page below a window's oldest message `before` while gaps are open. From `before` when it lies
   * above the newest gap: the page is what lies below it, and fills the gap where it reaches it. From
   * the gap otherwise: the window showed messages below the gap, and its hole is there.
   */
  async function pageWithGap(buddy: number, open: Gap[], n: number, before: string): Promise<ChatHistoryReply> {
    const [gap, ...older] = open as [Gap, ...Gap[]];
    const from = before === gap.id || gap.above.has(before) ? before : gap.id;
    const page = await deps.getMessageHistory(buddy, n, from);
    const messages = Array.isArray(page?.messages) ? page.messages : [];
    const ids = messages.map((m) => m.id);
    learn(buddy, [...ids, from], false);
    // Where the page reaches into the gap: its messages older than the gap's message.
    const into = from === gap.id ? ids.length : ids.indexOf(gap.id);
    if (into >= 0) {
      const walk = await walkPage(buddy, messages.slice(0, into), true, gap.id);
      const closed = walk.met || !page.hasMore || messages.length === 0;
      const moved = { id: ids[0]!, above: new Set([...gap.above, gap.id, ...ids.slice(1), from]) };
      setGaps(buddy, closed ? older : [moved, ...older]);
    }
    const entries = await storeAll(buddy, messages, from);
    return serverPage(entries, Boolean(page.hasMore) || gaps.has(buddy));
  }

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

  async function storeAll(buddy: number, messages: ServerMessage[], above?: string): Promise<HistoryEntry[]> {
    const entries = messages.map((m) => toHistoryEntry(m, buddy));
    await storePlaced(buddy, entries.map((entry, i) => ({ entry, nextId: entries[i + 1]?.id ?? above })));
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
    const open = before ? gaps.get(buddyUserId) : undefined;
    try {
      if (open) return await pageWithGap(buddyUserId, open, n, before!);
      const page = await deps.getMessageHistory(buddyUserId, n, before || undefined);
      if (Array.isArray(page?.messages) && page.messages.length > 0) {
        console.log(`[historyStore] Loaded ${page.messages.length} messages from server for buddy ${buddyUserId}`);
        const messages = await storeAll(buddyUserId, page.messages, before);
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

  return { getHistoryForChatRequest, prefetchLatestHistoryForBuddies, catchUpHistory };
}
