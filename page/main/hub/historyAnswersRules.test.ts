// When the server may hear a conversation or a group read: only once its window has what the server
// holds. Against a history that answers as each case says, on the shell double's windows.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WINDOW_EVENTS as E } from "../../shared/windowEvents";
import { createHistoryStore, type ChatHistoryReply, type GroupChatMessage, type HistoryStore } from "../../desktop";
import { installDesktopShell, type DesktopShell } from "../../desktop/testShell";
import { peer } from "../testing/peer";
import { createHistoryAnswers, type GroupCatchUp } from "./historyAnswers";
import { hubServices } from "./hubServices";

let shell: DesktopShell;

afterEach(() => {
  shell.dispose();
});

const page: ChatHistoryReply = { messages: [], isFallback: false, hasMoreOlder: false, dayKey: "2026-03-29" };

/** A history whose server page fails or not and whose catch-ups end as `caughtUp` says. */
function history(options: { pageFails?: boolean; caughtUp?: boolean } = {}) {
  return {
    getHistoryForChatRequest: vi.fn(async (_buddy: number, _limit?: number, _before?: string, localOnly?: boolean) => {
      if (options.pageFails && !localOnly) throw new TypeError("fetch failed");
      return localOnly ? { ...page, isFallback: true } : page;
    }),
    catchUpHistory: vi.fn(async () => options.caughtUp ?? true),
  } satisfies Pick<HistoryStore, "getHistoryForChatRequest" | "catchUpHistory">;
}

/** A group catch-up held until the test ends it with the server's page, or null for a failure. */
function heldGroupCatchUp() {
  const ends: ((messages: GroupChatMessage[] | null) => void)[] = [];
  const groups: GroupCatchUp = {
    catchUpGroupHistory: vi.fn(() => new Promise<GroupChatMessage[] | null>((end) => ends.push(end))),
  };
  return { groups, end: (messages: GroupChatMessage[] | null) => ends.shift()!(messages) };
}

const opened = { buddyUserId: 7, limit: 40, localOnly: true };
const newestPage = { buddyUserId: 7, limit: 5 };

describe("a conversation marked read", () => {
  beforeEach(() => {
    shell = installDesktopShell({ windows: ["main", "chat-7"] });
  });

  it.each<[string, Parameters<typeof history>[0], (a: ReturnType<typeof createHistoryAnswers>) => Promise<unknown>, boolean, boolean]>([
    ["once its window's catch-up got to its end", {}, async (a) => { await a.answer(opened); await a.answer(newestPage); }, true, true],
    ["never while its window has not caught up since it opened", {}, (a) => a.answer(opened), false, false],
    ["never after its window opened again, whatever the earlier window caught up", {}, async (a) => { await a.catchUp(7); await a.answer(opened); }, true, false],
    ["never when its catch-up failed", { caughtUp: false }, async (a) => { await a.answer(opened); await a.answer(newestPage); }, true, false],
    ["never when its window's newest page failed, and no catch-up runs", { pageFails: true }, async (a) => { await a.answer(opened); await a.answer(newestPage); }, false, false],
  ])("%s", async (_what, answers, steps, caughtUp, mayMarkRead) => {
    const store = history(answers);
    const a = createHistoryAnswers(store);
    await steps(a);
    expect(store.catchUpHistory).toHaveBeenCalledTimes(caughtUp ? 1 : 0);
    expect(await a.mayMarkRead(7)).toBe(mayMarkRead);
  });
});

describe("a group marked read", () => {
  const message: GroupChatMessage = { id: "g1", fromUserId: 3, fromName: "Bo", body: "hi", ts: 1 };

  beforeEach(() => {
    shell = installDesktopShell({ windows: ["main", "group-abc"] });
  });

  it("the socket's opening catches up an open group window, which gets the server's newest page", async () => {
    const group = peer(shell, "group-abc");
    await group.listen(E.GROUP_HISTORY);
    const { groups, end } = heldGroupCatchUp();
    const { historyAnswers } = hubServices(createHistoryStore({ getOwnerId: () => 1 }), () => 1, groups);
    const caughtUp = historyAnswers.catchUpOpenWindows();
    await vi.waitFor(() => expect(groups.catchUpGroupHistory).toHaveBeenCalledWith("abc"));
    end([message]);
    await caughtUp;
    await shell.settle();
    expect(group.received(E.GROUP_HISTORY)).toEqual([{ sessionId: "abc", messages: [message] }]);
  });

  it.each<[string, GroupChatMessage[] | null, boolean]>([
    ["after the running catch-up got the server's page", [message], true],
    ["never when the running catch-up failed", null, false],
  ])("waits for the running catch-up: %s", async (_what, outcome, mayMarkRead) => {
    const { groups, end } = heldGroupCatchUp();
    const a = createHistoryAnswers(history(), { groups });
    const caughtUp = a.catchUpOpenWindows();
    await vi.waitFor(() => expect(groups.catchUpGroupHistory).toHaveBeenCalledWith("abc"));
    let answered = false;
    const asked = a.mayMarkGroupRead("abc").finally(() => (answered = true));
    await shell.settle();
    expect(answered).toBe(false);
    end(outcome);
    expect(await asked).toBe(mayMarkRead);
    await caughtUp;
  });
});
