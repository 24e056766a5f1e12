// The main window's answers to the conversation windows' history requests, and the catch-up that
// brings an open conversation or group window to the server's end of the conversation: after a
// conversation window's first pages, after the socket opens again and after a sign-in with the window
// still open. The server hears a buddy or group read only once its window has what the server holds:
// a mark-read waits for the running catch-up, and a conversation whose last catch-up failed (or that
// has not caught up since its window opened) is not marked read.
import { emit } from "@velmo/event";
import { getAllWindows } from "@velmo/window";
import { WINDOW_EVENTS as E } from "../../shared";
import {
  HISTORY_LIMIT_PER_BUDDY,
  type ChatHistoryReply,
  type GroupChatMessage,
  type HistoryEntry,
  type HistoryStore,
} from "../../desktop";
import { CHAT_LABEL_PREFIX, GROUP_LABEL_PREFIX } from "../windows/specs";
import { num, text } from "./payload";

export interface HistoryAnswers {
  /** Answers one "requestChatHistory"; a request for the newest server page starts a catch-up. */
  answer(payload: Record<string, unknown>): Promise<void>;
  /** Catches up one buddy's conversation after the buddy's previous catch-up; true when it got to its end. */
  catchUp(buddyUserId: number): Promise<boolean>;
  /** Catches up every open conversation and group window. */
  catchUpOpenWindows(): Promise<void>;
  /** Once the buddy's running catch-ups have ended: whether the window has what the server holds. */
  mayMarkRead(buddyUserId: number): Promise<boolean>;
  /** The same for a group: true unless its last catch-up failed. */
  mayMarkGroupRead(sessionId: string): Promise<boolean>;
}

export interface GroupCatchUp {
  /** The server's newest page of the group, stored; null when the server could not give it. */
  catchUpGroupHistory(sessionId: string): Promise<GroupChatMessage[] | null>;
}

const quietly = (p: Promise<unknown>) => p.catch(() => {});

export interface HistoryAnswerOptions {
  /** Runs before a server page reaches the windows: the user's own sends it holds are confirmed first. */
  beforeServerPage?(buddyUserId: number, messages: HistoryEntry[]): Promise<void>;
  /** The open group windows' catch-up: without it only conversation windows catch up. */
  groups?: GroupCatchUp;
  /** Runs before a group's page reaches its window: the user's own sends it holds are confirmed first. */
  beforeGroupPage?(sessionId: string, messages: GroupChatMessage[]): Promise<void>;
}

/** Runs of one kind of key, one after the other per key, each remembering whether it got to its end. */
function chained<K>() {
  const runs = new Map<K, Promise<boolean>>();
  const results = new Map<K, boolean>();
  return {
    results,
    /** `record`: whether the run's result is the key's result (a page answer's is not). */
    run(key: K, work: () => Promise<boolean>, record = true): Promise<boolean> {
      const run = (runs.get(key) ?? Promise.resolve(true)).then(work).catch(() => false);
      runs.set(key, run);
      void run.then((ok) => {
        if (record) results.set(key, ok);
        if (runs.get(key) === run) runs.delete(key);
      });
      return run;
    },
    async settled(key: K): Promise<void> {
      for (let run = runs.get(key); run; run = runs.get(key)) await run;
    },
  };
}

export function createHistoryAnswers(
  history: Pick<HistoryStore, "getHistoryForChatRequest" | "catchUpHistory">,
  options: HistoryAnswerOptions = {},
): HistoryAnswers {
  const { groups } = options;
  const buddies = chained<number>();
  const groupRuns = chained<string>();
  // The listing of the open windows that a socket's opening starts: a mark-read waits for it too.
  let listing: Promise<unknown> = Promise.resolve();

  const send = async (buddyUserId: number, reply: ChatHistoryReply) => {
    const { messages, isFallback, dayKey, cutoffTs, hasMoreOlder } = reply;
    if (!isFallback && messages.length > 0) await options.beforeServerPage?.(buddyUserId, messages).catch(() => {});
    return quietly(emit(E.CHAT_HISTORY, { buddyUserId, messages, isFallback, dayKey, cutoffTs, hasMoreOlder }));
  };

  /** `first`: what must have reached the window before; the catch-up is skipped when it did not. */
  const catchUp = (buddyUserId: number, first: Promise<boolean> = Promise.resolve(true)) =>
    buddies.run(buddyUserId, async () => (await first) && history.catchUpHistory(buddyUserId, (page) => send(buddyUserId, page)));

  function catchUpGroup(sessionId: string): Promise<boolean> {
    return groupRuns.run(sessionId, async () => {
      const messages = await groups!.catchUpGroupHistory(sessionId);
      if (messages === null) return false;
      // The group window merges it by id into what it shows.
      if (messages.length > 0) await options.beforeGroupPage?.(sessionId, messages).catch(() => {});
      if (messages.length > 0) await quietly(emit(E.GROUP_HISTORY, { sessionId, messages }));
      return true;
    });
  }

  return {
    async answer(p) {
      const buddy = num(p.buddyUserId);
      const limit = num(p.limit) || HISTORY_LIMIT_PER_BUDDY;
      const before = text(p.before) || undefined;
      const localOnly = Boolean(p.localOnly);
      if (!buddy) return;
      // A window's first request: until its catch-up has run, it has shown nothing of the server's.
      const reply = async () => {
        try {
          await send(buddy, await history.getHistoryForChatRequest(buddy, limit, before, localOnly));
          return true;
        } catch {
          return false;
        }
      };
      if (localOnly) {
        buddies.results.delete(buddy);
        await reply();
        return;
      }
      // A buddy's server pages reach the window one at a time, in the order asked and never amid a
      // catch-up's: the window puts a page's new lines of one second before the ones it holds, which
      // is the server's order only when no newer page is still to come.
      const answered = buddies.run(buddy, reply, false);
      // The newest page and the local files may not meet: what lies between follows. Registered at
      // once, so that a mark-read arriving meanwhile waits for it.
      if (!before) await catchUp(buddy, answered);
      else await answered;
    },

    catchUp: (buddyUserId) => catchUp(buddyUserId),

    async catchUpOpenWindows() {
      const listed = getAllWindows().catch(() => []);
      listing = listed;
      const labels = (await listed).map((w) => w.label);
      const ids = (prefix: string) => labels.filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
      const chats = ids(CHAT_LABEL_PREFIX).map(num).filter((id) => id > 0);
      const sessions = groups ? ids(GROUP_LABEL_PREFIX).filter((id) => id !== "") : [];
      await Promise.all([...chats.map((id) => catchUp(id)), ...sessions.map(catchUpGroup)]);
    },

    async mayMarkRead(buddyUserId) {
      await listing;
      await buddies.settled(buddyUserId);
      return buddies.results.get(buddyUserId) === true;
    },

    async mayMarkGroupRead(sessionId) {
      await listing;
      await groupRuns.settled(sessionId);
      return groupRuns.results.get(sessionId) !== false;
    },
  };
}
