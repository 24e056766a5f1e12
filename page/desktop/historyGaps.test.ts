// The gaps that catch-ups cut short leave behind: "Load earlier" pages from the newest one while it
// lasts, and each closes once paging reaches the local files or the server's first message, leaving
// the older ones open.
process.env.TZ = "Europe/Copenhagen";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MessageHistoryPage, ServerMessage } from "../shared";
import { createHistoryStore, type HistoryStore } from "./historyStore";
import type { HistoryEntry } from "./historyTypes";
import { installDesktopShell, type DesktopShell } from "./testShell";

const NOW = new Date("2026-03-29T12:00:00+02:00").getTime();

let shell: DesktopShell;
let store: HistoryStore;
let befores: (string | undefined)[];
/** The server's conversation, oldest first, and how it answers. */
let server: { messages: ServerMessage[]; pageSize: number; failBefore?: string };

const message = (n: number): ServerMessage => ({ id: `s${n}`, fromUserId: 7, body: `b${n}`, tsUnix: NOW / 1000 - 1000 + n, attachments: [] });
const messages = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => message(from + i));

/** The server's page of up to `limit` (and its own page size) before `before`; nothing before an id it does not hold. */
function page(limit = 250, before?: string): MessageHistoryPage {
  if (before !== undefined && before === server.failBefore) throw new TypeError("fetch failed");
  const end = before === undefined ? server.messages.length : server.messages.findIndex((m) => m.id === before);
  if (end < 0) return { messages: [], hasMore: false };
  const start = Math.max(0, end - Math.min(limit, server.pageSize));
  return { messages: server.messages.slice(start, end), hasMore: start > 0 };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell = installDesktopShell();
  befores = [];
  server = { messages: [], pageSize: 3 };
  store = createHistoryStore({
    getOwnerId: () => 42,
    getMessageHistory: async (_buddy, limit, before) => {
      befores.push(before);
      return page(limit, before);
    },
  });
  // What the window shows below everything the server is asked for: its own older line.
  const old: HistoryEntry = { id: "old", dir: "in", body: "old", ts: NOW - 3600_000, attachments: [] };
  shell.seed(["history", "u_42", "b_7", "2026-03-29.json"], [old]);
});
afterEach(() => {
  shell.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A catch-up the server fails below `id`: what lies below it is a gap. */
async function catchUpFailingBelow(id: string) {
  server.failBefore = id;
  expect(await store.catchUpHistory(7, () => {})).toBe(false);
  server.failBefore = undefined;
}

/** "Load earlier" from the window's oldest line; which message the server was asked to page below. */
async function loadEarlier(): Promise<string | undefined> {
  befores = [];
  await store.getHistoryForChatRequest(7, 120, "old");
  return befores.at(-1);
}

describe("gaps left by catch-ups cut short", () => {
  it.each<[string, () => Promise<void>, string]>([
    [
      "a catch-up that takes in everything down to the server's first message closes the gap",
      async () => {
        server.messages = messages(1, 6);
        await catchUpFailingBelow("s4");
        // The server no longer holds anything older.
        server.messages = messages(4, 6);
        server.pageSize = 250;
        expect(await store.catchUpHistory(7, () => {})).toBe(true);
      },
      "old",
    ],
    [
      "paging below the gap down to the server's first message closes it",
      async () => {
        server.messages = messages(1, 6);
        await catchUpFailingBelow("s4");
        server.pageSize = 250;
        expect(await loadEarlier()).toBe("s4");
      },
      "old",
    ],
    [
      "paging below the newest gap into the local files closes it and leaves the older one",
      async () => {
        server.messages = messages(1, 9);
        await catchUpFailingBelow("s7");
        server.messages = messages(1, 15);
        await catchUpFailingBelow("s13");
        server.pageSize = 6;
        expect(await loadEarlier()).toBe("s13");
      },
      "s7",
    ],
  ])("%s", async (_what, arrange, pagedBelow) => {
    await arrange();
    expect(await loadEarlier()).toBe(pagedBelow);
  });
});
