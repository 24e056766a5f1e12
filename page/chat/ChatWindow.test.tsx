import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { File as NodeFile } from "node:buffer";
import { emit, emitTo } from "@velmo/event";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../testing/server";
import { clearToken, setToken } from "../shared";
import { ChatWindow } from "./ChatWindow";
import { renderWithI18n } from "./renderWithI18n";
import { windowLocation } from "./windowLocation";

const base = vi.hoisted(() => ({ url: "http://127.0.0.1:9" }));
vi.mock("../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../shared/addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));
const sounds = vi.hoisted(() => ({ played: [] as string[] }));
vi.mock("../desktop", () => ({
  installAudioUnlock: () => {},
  playUiSound: async (kind: string) => void sounds.played.push(kind),
}));

const PNG = new Uint8Array([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01,
  0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41,
  0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
  0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
]);
const BUDDY_QUERY = "?buddy=123%20456%20789&name=Bo&uid=7&myName=Me";
const CONVERSATION_EVENTS = [
  "cachedMessages",
  "chat:history",
  "chat:recv",
  "chat:sent",
  "chat:pending",
  "attachment:cached",
  "presence:update",
  "typing:update",
  "nudge:recv",
  "chat:error",
];

let shell: FakeShell;
let active = false;

beforeEach(() => {
  shell = installShell({ windows: ["main", "chat-7", "chat-9"] });
  shell.as("chat-7");
  setToken("a-token");
  active = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => active);
  sounds.played.length = 0;
});
afterEach(() => {
  cleanup();
  shell.dispose();
  clearToken();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** Lets the shell deliver and the page react, inside act. */
async function flush() {
  await act(async () => {
    await shell.settle();
    await shell.settle();
  });
}

async function openWindow(query = BUDDY_QUERY, language = "en") {
  window.history.replaceState(null, "", `/chat${query}`);
  const view = renderWithI18n(<ChatWindow />, language);
  await flush();
  return view;
}

/** The main window answers (to every window, or to one label). */
async function fromMain(event: string, payload: unknown, target?: string) {
  shell.as("main");
  const sent = target ? emitTo(target, event, payload) : emit(event, payload);
  shell.as("chat-7");
  await act(async () => {
    await sent;
  });
  await flush();
}

const emittedBy = (label: string) => shell.emitted.filter((e) => e.from === label).map((e) => [e.event, e.payload]);
const listenedBy = (label: string) =>
  shell.calls.filter((c) => c.window === label && c.cmd === "plugin:event|listen").map((c) => c.args.event);
const field = () => screen.getByRole("textbox") as HTMLTextAreaElement;
const messageTexts = () => screen.queryAllByTestId("chat-message").map((m) => m.textContent);
const typingLine = () => document.querySelector('[aria-live="polite"]')?.textContent ?? "";

describe("start-up", () => {
  it("registers its listeners one by one, then asks for cached messages, two history pages and presence", async () => {
    await openWindow();
    expect(listenedBy("chat-7")).toEqual(["velmo://focus-changed", "i18n:changed", ...CONVERSATION_EVENTS]);
    const lastListen = shell.calls.map((c) => c.cmd).lastIndexOf("plugin:event|listen");
    const firstEmit = shell.calls.findIndex((c) => c.cmd === "plugin:event|emit");
    expect(firstEmit).toBeGreaterThan(lastListen);
    expect(emittedBy("chat-7")).toEqual([
      ["requestCachedMessages", { buddyUserId: 7 }],
      ["requestChatHistory", { buddyUserId: 7, limit: 40, localOnly: true }],
      ["requestChatHistory", { buddyUserId: 7, limit: 5, localOnly: false }],
      ["presence:request", { buddyUserId: 7 }],
    ]);
  });

  it("starts with a read check when it is active, its read sent after the history requests", async () => {
    active = true;
    await openWindow();
    expect(emittedBy("chat-7")).toEqual([
      ["presence:request", { buddyUserId: 7 }],
      ["user:active", { ts: expect.any(Number) }],
      ["requestCachedMessages", { buddyUserId: 7 }],
      ["requestChatHistory", { buddyUserId: 7, limit: 40, localOnly: true }],
      ["requestChatHistory", { buddyUserId: 7, limit: 5, localOnly: false }],
      ["presence:request", { buddyUserId: 7 }],
      ["chat:read", { buddyUserId: 7 }],
    ]);
  });

  it("sends no request when a registration fails", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.intercept("plugin:event|listen", (args, { next }) => {
      if (args.event === "presence:update") throw new Error("refused");
      return next();
    });
    await openWindow();
    expect(logged).toHaveBeenCalledWith("Failed to setup chat event listeners:", expect.objectContaining({ message: "refused" }));
    expect(emittedBy("chat-7")).toEqual([]);
  });

  it("without a buddy listens only to language changes, and sends and nudges nothing", async () => {
    await openWindow("?buddy=x&name=Bo&uid=0");
    expect(listenedBy("chat-7")).toEqual(["velmo://focus-changed", "i18n:changed"]);
    fireEvent.change(field(), { target: { value: "hello" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await flush();
    expect(screen.getByText("Missing buddy uid in URL")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Nudge" }));
    await flush();
    expect(sounds.played).toEqual(["nudge"]);
    expect(emittedBy("chat-7")).toEqual([]);
    expect(document.querySelector(".shake")).not.toBeNull();
    expect(messageTexts()).toEqual([]);
  });

  it("without a session clears the token and goes to the main route, starting nothing else", async () => {
    const replace = vi.spyOn(windowLocation, "replace").mockImplementation(() => {});
    clearToken();
    localStorage.setItem("im_token", "");
    await openWindow();
    expect(replace).toHaveBeenCalledWith("/");
    expect(localStorage.getItem("im_token")).toBeNull();
    expect(listenedBy("chat-7")).toEqual(["velmo://focus-changed"]);
    expect(emittedBy("chat-7")).toEqual([]);
  });

  it("clears the main window's attention when the shell reports focus", async () => {
    await openWindow();
    shell.focus("chat-7");
    await flush();
    expect(emittedBy("chat-7")).toContainEqual(["activity:clear", null]);
  });
});

describe("the main window's answers", () => {
  const history = (messages: object[], extra: object = {}) => ({ buddyUserId: 7, messages, hasMoreOlder: false, isFallback: false, ...extra });

  it("shows cached messages of its own buddy only, then clears them and marks them read", async () => {
    await openWindow();
    active = true;
    await fromMain("cachedMessages", { buddyUserId: 9, messages: [{ body: "for nine", ts: 1000 }] });
    await fromMain("cachedMessages", { buddyUserId: 7, messages: [{ body: "for seven", ts: 1000 }, { body: "" }] });
    expect(messageTexts()).toEqual([expect.stringContaining("for seven")]);
    expect(emittedBy("chat-7").slice(4)).toEqual([
      ["clearCachedMessages", { buddyUserId: 7 }],
      ["chat:read", { buddyUserId: 7 }],
    ]);
  });

  it("merges the stored and the server page without duplicates, dividing stored history", async () => {
    await openWindow();
    const now = Date.now();
    const same = { id: "m2", dir: "in", body: "in both", ts: now - 1000 };
    await fromMain("chat:history", history([same, { id: "m3", dir: "out", body: "mine", ts: now - 500 }]));
    await fromMain(
      "chat:history",
      history([{ id: "m1", dir: "in", body: "older", ts: now - 2000 }, same], { isFallback: true, dayKey: "2026-01-05" }),
    );
    await fromMain("cachedMessages", { buddyUserId: 7, messages: [{ body: "in both", ts: now - 1000 }] });
    expect(messageTexts().map((t) => t!.replace(/\d\d:\d\d/, ""))).toEqual(["Bo says:older", "Bo says:in both", "Me says:mine"]);
    expect(screen.getByRole("separator").textContent).toBe("Earlier chat (05/01/2026)");
  });

  it("shows a picture received while it was closed once, its cached copy giving way to the stored one", async () => {
    await openWindow();
    const ts = Date.now() - 1000;
    const picture = { id: "m1", dir: "in", body: "", ts, attachments: [{ id: "a1", mime: "image/png", filename: "cat.png", sha256: "" }] };
    await fromMain("cachedMessages", { buddyUserId: 7, messages: [{ body: "[attachment]", ts }] });
    await fromMain("chat:history", history([picture], { isFallback: true }));
    await fromMain("chat:history", history([picture]));
    expect(messageTexts()).toEqual([expect.stringContaining("Loading image: cat.png")]);
  });

  it("shows its own message once when the server's page holds it, whichever comes first", async () => {
    await openWindow();
    const sendText = async (body: string) => {
      fireEvent.change(field(), { target: { value: body } });
      fireEvent.click(screen.getByRole("button", { name: "Send" }));
      await flush();
      const sent = emittedBy("chat-7").filter(([e]) => e === "chat:send").at(-1)![1] as { clientMsgId: string };
      return sent.clientMsgId;
    };
    const ts = Math.floor(Date.now() / 1000) * 1000 - 5000;
    const first = await sendText("first");
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: first, msgId: "s1", ts }, "chat-7");
    await fromMain("chat:history", history([{ id: "s1", dir: "out", body: "first", ts }]));
    const second = await sendText("second");
    await fromMain("chat:history", history([{ id: "s2", dir: "out", body: "second", ts: ts + 1000 }]));
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: second, msgId: "s2", ts: ts + 1000 }, "chat-7");
    expect(messageTexts().map((t) => t!.replace(/\d\d:\d\d/, ""))).toEqual(["Me says:first", "Me says:second"]);
  });

  it("shows 'Load earlier' as the last reply says, and asks from the oldest message with a server id", async () => {
    await openWindow();
    await fromMain("cachedMessages", { buddyUserId: 7, messages: [{ body: "cached", ts: 100 }] });
    await fromMain("chat:history", history([], { hasMoreOlder: true }));
    fireEvent.click(screen.getByRole("button", { name: "Load earlier messages" }));
    await flush();
    expect(emittedBy("chat-7").at(-1)).toEqual(["requestChatHistory", { buddyUserId: 7, limit: 120, localOnly: false }]);
    expect(screen.getByRole("button", { name: "Loading earlier messages…" })).toHaveProperty("disabled", true);

    await fromMain("chat:history", history([{ id: "s1", dir: "in", body: "server", ts: 200 }], { hasMoreOlder: true }));
    // Older, but stored without an id: it names no place in the server's history.
    await fromMain("chat:history", history([{ dir: "in", body: "stored", ts: 150 }], { hasMoreOlder: true }));
    fireEvent.click(screen.getByRole("button", { name: "Load earlier messages" }));
    await flush();
    expect(emittedBy("chat-7").at(-1)).toEqual(["requestChatHistory", { buddyUserId: 7, limit: 120, localOnly: false, before: "s1" }]);
    await fromMain("chat:history", history([]));
    expect(screen.queryByRole("button", { name: /earlier messages/ })).toBeNull();
  });

  it("appends a received message of its buddy, ends their typing, and answers it", async () => {
    await openWindow();
    await fromMain("cachedMessages", { buddyUserId: 7, messages: [] });
    await fromMain("typing:update", { fromUserId: 7, isTyping: true }, "chat-7");
    expect(typingLine()).toBe("Bo is typing…");
    active = true;
    const before = shell.emitted.length;
    await fromMain("chat:recv", { fromUserId: 9, body: "wrong window", ts: 1 }, "chat-7");
    await fromMain("chat:recv", { fromUserId: 7, body: "hi :)", ts: Date.now(), msgId: "" }, "chat-7");
    expect(messageTexts()).toEqual([expect.stringMatching(/^Bo says:\d\d:\d\dhi 😀$/)]);
    expect(typingLine()).toBe("");
    expect(shell.emitted.slice(before).filter((e) => e.from === "chat-7").map((e) => e.event)).toEqual([
      "clearCachedMessages",
      "chat:read",
    ]);
  });

  it("takes cached attachment paths from the main window, for the message with that id only", async () => {
    await openWindow();
    await fromMain("chat:recv", {
      fromUserId: 7,
      body: "pic",
      ts: 5,
      msgId: "m1",
      attachments: [{ id: "gone", mime: "image/png", filename: "cat.png", localPath: "/peer/said/so.png" }],
    }, "chat-7");
    expect(screen.getByText("Loading image: cat.png")).toBeTruthy();
    const cached = { id: "gone", mime: "image/png", filename: "cat.png", sha256: "", localPath: "/app/OLVA/attachments/x.png" };
    await fromMain("attachment:cached", { buddyUserId: 7, msgId: "other", attachments: [cached] }, "chat-7");
    expect(screen.getByText("Loading image: cat.png")).toBeTruthy();
    await fromMain("attachment:cached", { buddyUserId: 7, msgId: "m1", attachments: [cached] }, "chat-7");
    expect(screen.getByRole("img", { name: "cat.png" }).getAttribute("src")).toBe(
      `velmo-file://localhost/${encodeURIComponent("/app/OLVA/attachments/x.png")}`,
    );
  });

  it("follows its buddy's presence with the banner, the send hint and the avatar's version", async () => {
    const requested: string[] = [];
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
      requested.push(String(input));
      return realFetch(input, init);
    });
    await openWindow();
    await fromMain("presence:update", { userId: 9, state: "offline" });
    expect(screen.queryByTestId("chat-presence-banner")).toBeNull();
    await fromMain("presence:update", { userId: 7, state: "away", note: "", nowPlaying: "Song" });
    expect(screen.getByTestId("chat-presence-banner").textContent).toBe("Bo is Away♪ Song");
    await fromMain("presence:update", { userId: 7, state: "offline", note: "gone" });
    expect(screen.getByTestId("chat-presence-banner").textContent).toBe("Bo is Offlinegone");
    expect(screen.getByRole("button", { name: "Send" }).title).toBe("Buddy is offline (messages are not stored)");
    await fromMain("presence:update", { userId: 7, state: "", avatarVersion: 3 });
    expect(screen.queryByTestId("chat-presence-banner")).toBeNull();
    await waitFor(() => expect(requested).toEqual([`${base.url}/users/7/avatar`, `${base.url}/users/7/avatar?v=3`]));
  });

  it("shows errors from the main window in the user's words until the next send", async () => {
    await openWindow();
    await fromMain("chat:error", { message: "500 server down" }, "chat-7");
    expect(screen.getByText("The server is having problems right now. Try again soon.")).toBeTruthy();
    await fromMain("chat:error", { message: "403 You are not buddies" }, "chat-7");
    expect(screen.getByText("You don’t have access (log in again and try).")).toBeTruthy();
    await fromMain("chat:error", { message: "Message too long" }, "chat-7");
    expect(screen.getByText("Message too long")).toBeTruthy();
    await fromMain("chat:error", {}, "chat-7");
    expect(screen.getByText("Chat error")).toBeTruthy();
    fireEvent.change(field(), { target: { value: "again" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await flush();
    expect(screen.queryByText("Chat error")).toBeNull();
  });

  const sendText = async (body: string) => {
    fireEvent.change(field(), { target: { value: body } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await flush();
    return (emittedBy("chat-7").filter(([e]) => e === "chat:send").at(-1)![1] as { clientMsgId: string }).clientMsgId;
  };
  const failedRows = () => screen.queryAllByTestId("chat-message-failed").map((row) => row.closest('[data-testid="chat-message"]')!.textContent);

  it.each([
    ["en", "Send failed", "Can’t connect to the server. Check your network and try again."],
    ["da", "Kunne ikke sende", "Kan ikke forbinde til serveren. Tjek netværk og prøv igen."],
  ])("in %s marks the message whose send failed and gives its text back", async (language, failed, sentence) => {
    await openWindow(BUDDY_QUERY, language);
    const first = await sendText("  first  ");
    await sendText("second");
    expect(field().value).toBe("");
    await fromMain("chat:error", { message: "Load failed", clientMsgId: first }, "chat-7");
    expect(failedRows()).toEqual([expect.stringMatching(new RegExp(`first${failed}$`))]);
    expect(messageTexts()[1]).not.toContain(failed);
    expect(screen.getByText(sentence)).toBeTruthy();
    expect(field().value).toBe("first");
  });

  it("keeps what the user began meanwhile, and leaves a message the server holds as sent", async () => {
    await openWindow();
    const lost = await sendText("lost");
    const kept = await sendText("kept");
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: kept, msgId: "s1", ts: Date.now() }, "chat-7");
    fireEvent.change(field(), { target: { value: "new words" } });
    await fromMain("chat:error", { message: "Load failed", clientMsgId: lost }, "chat-7");
    expect(field().value).toBe("new words");
    // An error naming a confirmed message, or none (a window that knows no id), marks nothing more.
    await fromMain("chat:error", { message: "Load failed", clientMsgId: kept }, "chat-7");
    await fromMain("chat:error", { message: "Load failed" }, "chat-7");
    expect(failedRows()).toEqual([expect.stringContaining("lost")]);
    expect(field().value).toBe("new words");
    expect(screen.getByText("Can’t connect to the server. Check your network and try again.")).toBeTruthy();
  });

  it("a line saying the server cannot be reached goes once a server page shows it is back; a page from the files keeps it", async () => {
    await openWindow();
    const lost = await sendText("lost");
    await fromMain("chat:error", { message: "Load failed", clientMsgId: lost }, "chat-7");
    const sentence = "Can’t connect to the server. Check your network and try again.";
    await fromMain("chat:history", { buddyUserId: 7, messages: [], isFallback: true }, "chat-7");
    expect(screen.getByText(sentence)).toBeTruthy();
    await fromMain("chat:history", { buddyUserId: 7, messages: [], isFallback: false }, "chat-7");
    expect(screen.queryByText(sentence)).toBeNull();
    expect(failedRows()).toEqual([expect.stringContaining("lost")]);
  });

  it("the text of an earlier run's send given back leaves the composer once the server turns out to hold it", async () => {
    await openWindow();
    await fromMain("chat:pending", { buddyUserId: 7, sends: [{ clientMsgId: "p1", body: "from before", attachments: [], ts: Date.now(), state: "failed" }] }, "chat-7");
    expect(field().value).toBe("from before");
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: "p1", msgId: "s1", ts: Date.now() }, "chat-7");
    expect(field().value).toBe("");
    expect(failedRows()).toEqual([]);
    // One shown waiting, then told failed: its text comes back.
    await fromMain("chat:pending", { buddyUserId: 7, sends: [{ clientMsgId: "p2", body: "still out", attachments: [], ts: Date.now(), state: "sending" }] }, "chat-7");
    await fromMain("chat:error", { message: "Failed to send message", clientMsgId: "p2" }, "chat-7");
    expect(field().value).toBe("still out");
  });

  const waitingRows = () => screen.queryAllByTestId("chat-message-pending").map((row) => row.closest('[data-testid="chat-message"]')!.textContent);

  it.each([
    ["en", "Sending…"],
    ["da", "Sender…"],
  ])("in %s marks a row quietly while it waits for the server, until the main window confirms it", async (language, waiting) => {
    await openWindow(BUDDY_QUERY, language);
    const id = await sendText("on its way");
    expect(waitingRows()).toEqual([expect.stringMatching(new RegExp(`on its way${waiting}$`))]);
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: id, msgId: "s1", ts: Date.now() }, "chat-7");
    expect(waitingRows()).toEqual([]);
    expect(failedRows()).toEqual([]);
    expect(messageTexts()).toEqual([expect.stringContaining("on its way")]);
  });

  it("turns a failed row into the sent one when the server turns out to hold it, and takes its text back", async () => {
    await openWindow();
    const id = await sendText("held after all");
    await fromMain("chat:error", { message: "Load failed", clientMsgId: id }, "chat-7");
    expect(field().value).toBe("held after all");
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: id, msgId: "s1", ts: Date.now() }, "chat-7");
    expect(failedRows()).toEqual([]);
    expect(messageTexts()).toHaveLength(1);
    expect(field().value).toBe("");
  });

  it("never gives back the text of a send the main window has confirmed", async () => {
    await openWindow();
    const id = await sendText("confirmed");
    await fromMain("chat:sent", { toUserId: 7, clientMsgId: id, msgId: "s1", ts: Date.now() }, "chat-7");
    await fromMain("chat:error", { message: "Load failed", clientMsgId: id }, "chat-7");
    expect(field().value).toBe("");
    expect(failedRows()).toEqual([]);
  });

  it("shows the sends the main window has not confirmed: waiting, or failed with its text to send again", async () => {
    await openWindow();
    await fromMain("chat:pending", {
      buddyUserId: 7,
      sends: [
        { clientMsgId: "p1", body: "still waiting", attachments: [], ts: Date.now() - 2000, state: "sending" },
        { clientMsgId: "p2", body: "never arrived", attachments: [], ts: Date.now() - 1000, state: "failed" },
      ],
    });
    await fromMain("chat:pending", { buddyUserId: 9, sends: [{ clientMsgId: "p3", body: "other", ts: 1, state: "failed" }] });
    expect(waitingRows()).toEqual([expect.stringContaining("still waiting")]);
    expect(failedRows()).toEqual([expect.stringContaining("never arrived")]);
    expect(field().value).toBe("never arrived");
  });

  it("switches its language when the main window does", async () => {
    await openWindow();
    await fromMain("i18n:changed", { lang: "da", ts: 1 });
    expect(field().placeholder).not.toBe("Type a message…");
    await fromMain("i18n:changed", { lang: "xx", ts: 2 });
    expect(field().placeholder).toBe("Type a message…");
  });
});

describe("nudges and timers", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] }));

  it("a nudge shakes for 600 ms, plays the sound, adds a line and a toast; a second press within 600 ms does nothing", async () => {
    await openWindow();
    const nudge = screen.getByRole("button", { name: "Nudge" });
    fireEvent.click(nudge);
    fireEvent.click(nudge);
    await flush();
    expect(sounds.played).toEqual(["nudge"]);
    expect(emittedBy("chat-7").filter(([e]) => e === "chat:nudge")).toEqual([["chat:nudge", { toUserId: 7 }]]);
    expect(screen.getByTestId("chat-message-list").textContent).toContain("You nudged Bo");
    expect(screen.getByRole("status").textContent).toBe("You nudged Bo");
    expect(document.querySelector(".shake")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(600));
    expect(document.querySelector(".shake")).toBeNull();
    act(() => void vi.advanceTimersByTime(1400));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a received nudge without a sender names this window's buddy and plays nothing", async () => {
    await openWindow();
    await fromMain("nudge:recv", {});
    expect(screen.getByRole("status").textContent).toBe("Bo nudged you");
    expect(document.querySelector(".shake")).not.toBeNull();
    expect(sounds.played).toEqual([]);
  });

  it("their typing expires after 7000 ms", async () => {
    await openWindow();
    await fromMain("typing:update", { fromUserId: 7, isTyping: true }, "chat-7");
    act(() => void vi.advanceTimersByTime(6999));
    expect(typingLine()).toBe("Bo is typing…");
    act(() => void vi.advanceTimersByTime(1));
    expect(typingLine()).toBe("");
  });

  it("asks for presence every 10000 ms while the document is visible", async () => {
    await openWindow();
    const asked = () => emittedBy("chat-7").filter(([e]) => e === "presence:request").length;
    expect(asked()).toBe(1);
    await act(async () => void vi.advanceTimersByTime(10_000));
    await flush();
    expect(asked()).toBe(2);
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await act(async () => void vi.advanceTimersByTime(10_000));
    await flush();
    expect(asked()).toBe(2);
    visibility.mockRestore();
  });

  it("follows the stored token within 1500 ms", async () => {
    await openWindow();
    clearToken();
    act(() => void vi.advanceTimersByTime(1500));
    expect(screen.getByText("You are not logged in. Sending is disabled.")).toBeTruthy();
    expect(field().disabled).toBe(true);
    setToken("back");
    act(() => void vi.advanceTimersByTime(1500));
    expect(screen.queryByText("You are not logged in. Sending is disabled.")).toBeNull();
  });

  it("ends a typing burst with false when the window loses focus and when it closes", async () => {
    const view = await openWindow();
    const typing = () => emittedBy("chat-7").filter(([e]) => e === "chat:typing").map(([, p]) => (p as { isTyping: boolean }).isTyping);
    fireEvent.change(field(), { target: { value: "h" } });
    await flush();
    fireEvent.blur(window);
    await flush();
    fireEvent.change(field(), { target: { value: "hi" } });
    await flush();
    view.unmount();
    await act(async () => shell.settle());
    expect(typing()).toEqual([true, false, true, false]);
  });
});

describe.skipIf(!findServerBinary())("sending with images, against olva-server", () => {
  let server: TestServer;
  let user: TestUser;
  let buddy: TestUser;
  beforeAll(async () => {
    server = await startServer();
    user = await createUser(server, "Ann");
    buddy = await createUser(server, "Bo");
    const as = (who: TestUser, path: string, body: object) =>
      fetch(`${server.base}${path}`, {
        method: "POST",
        headers: { Authorization: `Bearer ${who.token}`, "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
    await as(user, "/buddies/request", { imId: buddy.imId });
    await as(buddy, "/buddies/accept", { fromUserId: user.userId });
    base.url = server.base;
  });
  afterAll(async () => {
    base.url = "http://127.0.0.1:9";
    await server?.stop();
  });
  beforeEach(async () => {
    setToken(user.token);
    // The HTTP client under test reads only its own form and file types, not the DOM library's.
    const NodeFormData = (await new Response(new URLSearchParams("a=b")).formData()).constructor;
    vi.stubGlobal("FormData", NodeFormData);
  });
  afterEach(() => vi.unstubAllGlobals());

  const image = (name: string, bytes: Uint8Array = PNG) => new NodeFile([bytes], name, { type: "image/png" }) as unknown as File;
  const addFiles = (files: File[]) => fireEvent.change(screen.getByTestId("chat-file-input"), { target: { files } });
  const sends = () => emittedBy("chat-7").filter(([e]) => e === "chat:send");

  it("uploads the images one at a time, in order, then emits one send and shows the message", async () => {
    const made = vi.spyOn(URL, "createObjectURL");
    const released = vi.spyOn(URL, "revokeObjectURL");
    const view = await openWindow(`?name=Bo&uid=${buddy.userId}`);
    await waitFor(() => expect(screen.getByRole("img", { name: "Bo" }).getAttribute("src")).toMatch(/^blob:/));
    const posted: string[] = [];
    let running = 0;
    let mostAtOnce = 0;
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      if (init?.method !== "POST") return realFetch(input, init);
      posted.push(String(input));
      mostAtOnce = Math.max(mostAtOnce, ++running);
      try {
        return await realFetch(input, init);
      } finally {
        running--;
      }
    });
    fireEvent.change(field(), { target: { value: "  two pictures  " } });
    addFiles([image("a.png"), image("b.png"), new File(["x"], "notes.txt", { type: "text/plain" })]);
    expect(screen.getAllByTestId("chat-pending-file")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(sends()).toHaveLength(1));
    const [, payload] = sends()[0]! as [string, { attachments: { id: string; filename: string }[] }];
    expect(posted).toEqual([`${server.base}/attachments`, `${server.base}/attachments`]);
    expect(mostAtOnce).toBe(1);
    expect(payload).toMatchObject({ toUserId: buddy.userId, body: "two pictures", clientMsgId: expect.any(String) });
    expect(payload.attachments.map((a) => [a.filename, typeof a.id])).toEqual([
      ["a.png", "string"],
      ["b.png", "string"],
    ]);
    await flush();
    expect(messageTexts()).toEqual([expect.stringContaining("two pictures")]);
    expect(field().value).toBe("");
    expect(screen.queryAllByTestId("chat-pending-file")).toHaveLength(0);
    // The window downloads the images it shows.
    const shown = () => screen.getAllByRole("img", { name: /^[ab]\.png$/ }).map((i) => [i.getAttribute("alt"), i.getAttribute("src")?.slice(0, 5)]);
    await waitFor(() =>
      expect(shown()).toEqual([
        ["a.png", "blob:"],
        ["b.png", "blob:"],
      ]),
    );
    // Closing the window releases every image it made, the avatar's included.
    view.unmount();
    expect(made.mock.results).toHaveLength(3);
    expect(released.mock.calls.map(([url]) => url).sort()).toEqual(made.mock.results.map((r) => r.value).sort());
  });

  it("on a failed upload emits nothing, shows the reason and keeps the text and every file", async () => {
    await openWindow();
    fireEvent.change(field(), { target: { value: "broken" } });
    addFiles([image("good.png"), image("bad.png", new Uint8Array([1, 2, 3]))]);
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(screen.getByText(/^415 /)).toBeTruthy());
    await flush();
    expect(sends()).toEqual([]);
    expect(messageTexts()).toEqual([]);
    expect(field().value).toBe("broken");
    expect(screen.getAllByTestId("chat-pending-file").map((c) => c.textContent)).toEqual(["good.png×", "bad.png×"]);
    expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", false);
  });

  it("gives the pictures of a failed send back as pending, so that sending again is one key", async () => {
    await openWindow(`?name=Bo&uid=${buddy.userId}`);
    fireEvent.change(field(), { target: { value: "look" } });
    addFiles([image("a.png"), image("b.png")]);
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(sends()).toHaveLength(1));
    await flush();
    expect(screen.queryAllByTestId("chat-pending-file")).toHaveLength(0);
    const { clientMsgId } = sends()[0]![1] as { clientMsgId: string };
    await fromMain("chat:error", { message: "Load failed", clientMsgId }, "chat-7");
    expect(field().value).toBe("look");
    expect(screen.getAllByTestId("chat-pending-file").map((c) => c.textContent)).toEqual(["a.png×", "b.png×"]);
    fireEvent.keyDown(field(), { key: "Enter" });
    await waitFor(() => expect(sends()).toHaveLength(2));
    expect((sends()[1]![1] as { attachments: unknown[] }).attachments).toHaveLength(2);
  });

  it("asks the main window to sign in again when an image download is refused", async () => {
    await openWindow();
    setToken("revoked");
    await fromMain("chat:recv", { fromUserId: 7, body: "", ts: 5, msgId: "m1", attachments: [{ id: "a b", mime: "image/png" }] }, "chat-7");
    await waitFor(() => expect(emittedBy("chat-7")).toContainEqual(["auth:required", { reason: "http 401 /attachments/a b" }]));
    expect(screen.getByText("Loading image: attachment")).toBeTruthy();
  });
});
