// The main window's answers to the conversation windows' history requests, and the catch-up that
// brings an open conversation window to the server's end of the conversation: after its first pages,
// after the socket opens again and after a sign-in with the window still open. The server's mark-read
// for a buddy waits for that buddy's catch-up, so nothing is marked read before it is shown.
import { emit } from "@velmo/event";
import { getAllWindows } from "@velmo/window";
import { WINDOW_EVENTS as E } from "../../shared";
import { HISTORY_LIMIT_PER_BUDDY, type ChatHistoryReply, type HistoryEntry, type HistoryStore } from "../../desktop";
import { CHAT_LABEL_PREFIX } from "../windows/specs";
import { num, text } from "./payload";

export interface HistoryAnswers {
  /** Answers one "requestChatHistory"; a request for the newest server page starts a catch-up. */
  answer(payload: Record<string, unknown>): Promise<void>;
  /** Catches up one buddy's conversation; runs after the buddy's previous catch-up has ended. */
  catchUp(buddyUserId: number): Promise<void>;
  /** Catches up every open conversation window. */
  catchUpOpenWindows(): Promise<void>;
  /** Resolves once the buddy's running catch-ups have ended. */
  settled(buddyUserId: number): Promise<void>;
}

const quietly = (p: Promise<unknown>) => p.catch(() => {});

export interface HistoryAnswerOptions {
  /** Runs before a server page reaches the windows: the user's own sends it holds are confirmed first. */
  beforeServerPage?(buddyUserId: number, messages: HistoryEntry[]): Promise<void>;
}

export function createHistoryAnswers(
  history: Pick<HistoryStore, "getHistoryForChatRequest" | "catchUpHistory">,
  options: HistoryAnswerOptions = {},
): HistoryAnswers {
  const runs = new Map<number, Promise<void>>();
  // The listing of the open windows that a socket's opening starts: a mark-read waits for it too.
  let listing: Promise<unknown> = Promise.resolve();

  const send = async (buddyUserId: number, reply: ChatHistoryReply) => {
    const { messages, isFallback, dayKey, cutoffTs, hasMoreOlder } = reply;
    if (!isFallback && messages.length > 0) await options.beforeServerPage?.(buddyUserId, messages).catch(() => {});
    return quietly(emit(E.CHAT_HISTORY, { buddyUserId, messages, isFallback, dayKey, cutoffTs, hasMoreOlder }));
  };

  function catchUp(buddyUserId: number): Promise<void> {
    const run = (runs.get(buddyUserId) ?? Promise.resolve())
      .then(() => history.catchUpHistory(buddyUserId, (page) => send(buddyUserId, page)))
      .catch(() => {});
    runs.set(buddyUserId, run);
    void run.then(() => {
      if (runs.get(buddyUserId) === run) runs.delete(buddyUserId);
    });
    return run;
  }

  return {
    async answer(p) {
      const buddy = num(p.buddyUserId);
      const limit = num(p.limit) || HISTORY_LIMIT_PER_BUDDY;
      const before = text(p.before) || undefined;
      const localOnly = Boolean(p.localOnly);
      if (!buddy) return;
      let reply;
      try {
        reply = await history.getHistoryForChatRequest(buddy, limit, before, localOnly);
      } catch {
        return;
      }
      await send(buddy, reply);
      // The newest page and the local files may not meet: what lies between follows.
      if (!localOnly && !before) void catchUp(buddy);
    },

    catchUp,

    async catchUpOpenWindows() {
      const listed = getAllWindows().catch(() => []);
      listing = listed;
      const buddies = (await listed)
        .map((w) => (w.label.startsWith(CHAT_LABEL_PREFIX) ? num(w.label.slice(CHAT_LABEL_PREFIX.length)) : 0))
        .filter((id) => id > 0);
      await Promise.all(buddies.map(catchUp));
    },

    async settled(buddyUserId) {
      await listing;
      await runs.get(buddyUserId);
    },
  };
}
