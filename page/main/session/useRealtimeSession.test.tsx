import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emit } from "@velmo/event";
import { CLOSE_REQUESTED } from "@velmo/window";
import { clearToken, getToken, i18n, initI18n, LANG_KEY, setToken, WS_URL, type Buddy } from "../../shared";
import { DEFAULT_SETTINGS, type AppSettings } from "../../desktop";
import { installDesktopShell, type DesktopShell } from "../../desktop/testShell";
import { FakeWebSocket } from "../../testing/fakeWebSocket";
import { deferred } from "../panels/testing/deferred";
import { AccountSwitchContext } from "./accountSwitch";
import { ME, fakeSessionState, tokenFor } from "./fakeSessionState";
import type { RealtimeSessionDeps, SessionApi } from "./types";
import { HEARTBEAT_MS, useRealtimeSession } from "./useRealtimeSession";

// Real file work of the shell double finishes on the real event loop, not on the faked clock.
const realSetTimeout = globalThis.setTimeout;
let shell: DesktopShell;
let unmount: (() => void) | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_750_000_000_000);
  FakeWebSocket.reset();
  vi.stubGlobal("WebSocket", FakeWebSocket);
  vi.spyOn(console, "log").mockImplementation(() => {});
  setToken(tokenFor(7));
});

afterEach(async () => {
  unmount?.();
  unmount = null;
  await shell?.settle();
  shell?.dispose();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  clearToken();
  localStorage.clear();
});

/** Lets shell calls, server calls and the effects they cause run to the end, without moving the clock. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) {
      await shell.settle();
      await vi.advanceTimersByTimeAsync(0);
    }
  });

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** Waits, without the shell's settle (a held call would keep it waiting), until the condition holds. */
async function until(condition: () => boolean, what: string) {
  for (let waited = 0; waited < 10000; waited += 5) {
    if (condition()) return;
    await act(async () => {
      await new Promise((resolve) => realSetTimeout(resolve, 5));
      await vi.advanceTimersByTimeAsync(0);
    });
  }
  throw new Error(`gave up waiting for ${what}`);
}

interface StartOptions {
  prepare?: (shell: DesktopShell) => void;
  deps?: Partial<RealtimeSessionDeps>;
  api?: Partial<SessionApi>;
  seed?: unknown;
  switchAccount?: () => void;
  waitForStart?: boolean;
}

async function start({ prepare, deps, api, seed, switchAccount, waitForStart = true }: StartOptions = {}) {
  shell = installDesktopShell({ windows: ["main", "chat-7"] });
  if (seed) shell.seed(["settings.json"], seed);
  prepare?.(shell);
  const fake = fakeSessionState(deps, api);
  const instance = initI18n("en");
  const wrapper = ({ children }: { children: ReactNode }) => (
    <I18nextProvider i18n={instance}>
      <AccountSwitchContext.Provider value={switchAccount ?? null}>{children}</AccountSwitchContext.Provider>
    </I18nextProvider>
  );
  const hook = renderHook(() => useRealtimeSession(fake.deps), { wrapper });
  unmount = () => hook.unmount();
  if (waitForStart) await settle();
  const session = () => hook.result.current;
  const removeNow = () => {
    unmount = null;
    hook.unmount();
  };
  return { ...fake, hook, session, removeNow };
}

const sockets = () => FakeWebSocket.instances;
const current = () => FakeWebSocket.last;
const framesOf = (socket: FakeWebSocket) => socket.sent.map((text) => JSON.parse(text) as { type: string; data: Record<string, unknown> });

describe("start-up sequence", () => {
  it("applies the settings, loads the profile and the lists, then connects", async () => {
    const recent = [{ memberUserIds: [3, 4], memberNames: ["C", "D"], lastUsedTs: 1, useCount: 1 }];
    const fake = await start({
      seed: {
        presence: { autoAwayMinutes: 0, defaultStatus: "busy", awayMessage: "Lunch" },
        profile: { language: " da-DK ", nowPlayingText: "Song", cachedAvatarDataUrl: "data:image/png;base64,AA", unreadCounts: { 3: 2 }, recentGroups: recent },
      },
      api: { getUnreadCounts: async () => ({ unreadCounts: { 3: 5 } }) },
    });
    const connectAt = fake.names().length;
    expect(fake.names()).toEqual([
      "migrateHistoryFromSettings",
      "updateSettings",
      "setLanguage",
      "setIdleThresholdMs",
      "setAwayMessage",
      "setNowPlayingText",
      "setAvatarSrc",
      "setUnreadCounts",
      "setRecentGroups",
      "setStatus",
      "setEffectiveStatus",
      "applyPresenceNote",
      "api.getMe",
      "setMe",
      "loadMyAvatar",
      "refreshAll",
      "api.getUnreadCounts",
      "setUnreadCounts",
    ]);
    expect(fake.log.slice(2, 12).map((entry) => entry[1])).toEqual([
      "da",
      300000,
      "Lunch",
      "Song",
      "data:image/png;base64,AA",
      { 3: 2 },
      recent,
      "busy",
      "busy",
      "busy",
    ]);
    expect(fake.callsOf("loadMyAvatar")).toEqual([[7]]);
    expect(fake.callsOf("refreshAll")).toEqual([[true]]);
    expect(fake.log[connectAt - 1]).toEqual(["setUnreadCounts", { 3: 5 }]);
    expect([i18n.language, localStorage.getItem(LANG_KEY)]).toEqual(["da", "da"]);
    expect(sockets().map((s) => s.url)).toEqual([WS_URL]);
    expect(shell.window("main")!.isListening(CLOSE_REQUESTED)).toBe(true);
  });

  it.each([
    ["no stored choice", {}, 300000, "auto", "online"],
    ["away after 2 minutes", { defaultStatus: "away", autoAwayMinutes: 2 }, 120000, "away", "away"],
    ["a choice outside the four", { defaultStatus: "dnd" }, 300000, "dnd", "online"],
  ])("derives the presence from %s", async (_name, presence, idle, choice, effective) => {
    const fake = await start({ seed: { presence } });
    expect(fake.callsOf("setIdleThresholdMs")).toEqual([[idle]]);
    expect(fake.callsOf("setStatus")).toEqual([[choice]]);
    expect(fake.callsOf("setEffectiveStatus")).toEqual([[effective]]);
    expect(fake.callsOf("applyPresenceNote")).toEqual([[effective]]);
    expect(fake.callsOf("setLanguage")).toEqual([]);
  });

  // Signed in at start as user 7, on a file whose data belongs to the account it names.
  const ACCOUNT_DATA = {
    cachedAvatarDataUrl: "data:image/png;base64,AA",
    unreadCounts: { 3: 2 },
    cachedMessages: { 3: [{ body: "secret", ts: 1 }] },
    recentGroups: [{ memberUserIds: [3, 4], memberNames: ["C", "D"], lastUsedTs: 1, useCount: 1 }],
  };
  it.each<[string, Record<string, unknown>, object, string]>([
    ["the same account", { accountUserId: 7 }, ACCOUNT_DATA, "Lunch"],
    ["a file of an earlier version, written by the stored session", {}, ACCOUNT_DATA, "Lunch"],
    ["another account", { accountUserId: 6 }, { cachedAvatarDataUrl: "", unreadCounts: {}, cachedMessages: {}, recentGroups: [] }, "AFK"],
  ])("at start uses the settings' account data of %s, and the file names the account", async (_, named, expected, awayMessage) => {
    const fake = await start({ seed: { presence: { awayMessage: "Lunch" }, profile: { language: "da", ...ACCOUNT_DATA, ...named } } });
    const owned = { presence: { awayMessage }, profile: { language: "da", ...expected, accountUserId: 7 } };
    expect(fake.state.settings).toMatchObject(owned);
    expect(shell.readJson("settings.json")).toMatchObject(owned);
    expect(fake.callsOf("setRecentGroups")).toEqual([[expected === ACCOUNT_DATA ? ACCOUNT_DATA.recentGroups : []]]);
  });

  it("writes a migrated copy at once and keeps it", async () => {
    const migrated: AppSettings = { ...DEFAULT_SETTINGS, profile: { ...DEFAULT_SETTINGS.profile, nowPlayingText: "moved" } };
    const fake = await start({
      seed: { profile: { chatHistory: { 3: [] } } },
      deps: { history: { migrateHistoryFromSettings: async () => migrated, prefetchLatestHistoryForBuddies: async () => {} } },
    });
    expect(shell.readJson("settings.json")).toEqual(migrated);
    expect(fake.state.settings).toBe(migrated);
  });

  it("goes on after a settings failure and shows a profile failure in the banner", async () => {
    const fake = await start({
      deps: { history: { migrateHistoryFromSettings: async () => Promise.reject(new Error("bad file")), prefetchLatestHistoryForBuddies: async () => {} } },
      api: { getMe: async () => Promise.reject(new Error("500 Internal error")) },
    });
    expect(console.log).toHaveBeenCalledWith("loadSettings failed", expect.any(Error));
    expect(fake.callsOf("setBannerError")).toEqual([[new Error("500 Internal error"), {}]]);
    expect(fake.names()).not.toContain("setMe");
    expect(fake.names()).toContain("refreshAll");
    expect(sockets()).toHaveLength(1);
  });

  type Hold = "loadSettings" | "getMe" | "refreshAll" | "getUnreadCounts";
  const LATER_STEPS = ["api.getMe", "setMe", "refreshAll", "api.getUnreadCounts"];
  it.each<[Hold, string, string[], boolean]>([
    ["loadSettings", "held", [], false],
    ["getMe", "api.getMe", ["api.getMe"], false],
    ["refreshAll", "refreshAll", LATER_STEPS, true],
    ["getUnreadCounts", "api.getUnreadCounts", LATER_STEPS, true],
  ])("removed while waiting for %s: no state after the checks, nothing left open", async (hold, reachedAt, reached, connected) => {
    const gate = deferred<void>();
    const held = async <T,>(value: T) => {
      await gate.promise;
      return value;
    };
    const removed = vi.spyOn(window, "removeEventListener");
    const marks: string[] = [];
    const fake = await start({
      waitForStart: false,
      prepare: (s) => {
        if (hold === "loadSettings") {
          s.intercept("plugin:fs|exists", async (_args, { next }) => {
            marks.push("held");
            await gate.promise;
            return next();
          });
        }
      },
      deps: hold === "refreshAll" ? { refreshAll: () => (marks.push("refreshAll"), held([])) } : {},
      api: {
        ...(hold === "getMe" ? { getMe: () => held(ME) } : {}),
        ...(hold === "getUnreadCounts" ? { getUnreadCounts: () => held({ unreadCounts: { 3: 1 } }) } : {}),
      },
    });
    await until(() => [...marks, ...fake.names()].includes(reachedAt), reachedAt);
    fake.removeNow();
    gate.resolve();
    await settle();
    expect([...marks, ...fake.names()].filter((name) => LATER_STEPS.includes(name)).sort()).toEqual([...reached].sort());
    if (hold === "loadSettings") expect(fake.names()).toEqual(["onCleanup"]);
    expect(sockets()).toHaveLength(connected ? 1 : 0);
    for (const socket of sockets()) expect(socket.closeCalls[0]).toEqual([1000, "cleanup"]);
    expect(shell.window("main")!.isListening(CLOSE_REQUESTED)).toBe(false);
    if (connected) expect(removed.mock.calls.map((call) => call[0])).toEqual(expect.arrayContaining(["beforeunload", "pagehide"]));
    expect(fake.callsOf("onCleanup")).toHaveLength(1);
  });
});

describe("socket handlers", () => {
  it("greets every opened socket with HELLO, then a presence report, then loads the presence snapshot", async () => {
    const fake = await start({ api: { getAllPresence: async () => [{ userId: 3, state: "away", note: "n", nowPlaying: "", avatarVersion: 2, device: "web" }] } });
    fake.state.ownPresence = { state: "busy", note: "Busy", nowPlaying: " Song " };
    act(() => current().open());
    await settle();
    expect(current().sent).toEqual([
      `{"type":"HELLO","data":{"token":"${tokenFor(7)}","device":"desktop","client":"velmo-main"}}`,
      '{"type":"PRESENCE_REPORT","data":{"state":"busy","note":"Busy","nowPlaying":"Song"}}',
    ]);
    expect(fake.state.presence).toEqual({ 3: { state: "away", note: "n", nowPlaying: "", avatarVersion: 2, device: "web" } });
  });

  it("keeps the presence map when the snapshot fails", async () => {
    const fake = await start({ api: { getAllPresence: async () => Promise.reject(new Error("502 Bad gateway")) } });
    act(() => current().open());
    await settle();
    expect(fake.names()).not.toContain("replacePresence");
    expect(console.log).toHaveBeenCalledWith("[Desktop] Failed to fetch presence snapshot:", expect.any(Error));
  });

  type Step = "fail" | "open" | "drop" | "auth";
  it.each<[string, Step[], number | null]>([
    ["a server unreachable from the start", ["fail", "fail", "fail"], 2],
    ["an open in between, which starts the count again", ["fail", "fail", "open", "fail", "fail", "fail"], 5],
    ["attempts that close without an error", ["drop", "drop", "drop", "drop", "drop"], 4],
    ["an error reaching the limit, then its close", ["drop", "drop", "fail", "fail"], 3],
    ["drops after every open", ["open", "drop", "open", "drop", "open", "drop", "open", "drop", "open", "drop"], null],
    ["an authentication close, which does not count", ["fail", "fail", "auth"], null],
  ])("logs out exactly once for %s", async (_name, steps, logoutAt) => {
    const fake = await start();
    const logouts: number[] = [];
    for (const [index, step] of steps.entries()) {
      const socket = current();
      act(() => {
        if (step === "fail") socket.fail();
        else if (step === "open") socket.open();
        else if (step === "auth") socket.closed(1008, "");
        else socket.closed(1006);
      });
      await advance(10000);
      if (fake.callsOf("onLogout").length > logouts.length) logouts.push(index);
    }
    await advance(60000);
    expect(logouts).toEqual(logoutAt === null ? [] : [logoutAt]);
    expect(fake.callsOf("onLogout")).toHaveLength(logoutAt === null ? 0 : 1);
    // Nothing reconnects after the log-out: one socket per attempt up to it.
    if (logoutAt !== null) expect(sockets()).toHaveLength(steps.slice(0, logoutAt + 1).filter((s) => s !== "open").length);
  });

  it("does not reconnect after an authentication close and opens the re-login dialog", async () => {
    const fake = await start();
    fake.state.settings = { ...DEFAULT_SETTINGS, profile: { ...DEFAULT_SETTINGS.profile, lastLoginEmail: " ann@example.test " } };
    act(() => current().open());
    act(() => current().closed(1008, ""));
    await advance(60000);
    expect(sockets()).toHaveLength(1);
    expect(fake.session().reauth).toMatchObject({ open: true, reason: "ws policy", email: "ann@example.test" });
  });

  it("logs out when the token is gone at a reconnect", async () => {
    const fake = await start();
    act(() => current().open());
    clearToken();
    act(() => current().closed(1006));
    await advance(10000);
    expect(fake.callsOf("onLogout")).toHaveLength(1);
    expect(sockets()).toHaveLength(1);
  });
});

describe("re-login", () => {
  async function openDialog(options: StartOptions = {}) {
    const fake = await start(options);
    act(() => current().open());
    act(() => current().closed(1008, "bad token"));
    await settle();
    expect(fake.session().reauth.reason).toBe("ws 1008 bad token");
    act(() => {
      fake.session().reauth.setEmail("ann@example.test");
      fake.session().reauth.setPassword("pw");
    });
    return fake;
  }
  const signIn = (fake: Awaited<ReturnType<typeof start>>) => act(() => fake.session().reauth.submit());

  it("reconnects at once with the new token, then reloads the profile and the lists", async () => {
    const renewed = tokenFor(7).replace("signature", "renewed");
    const fake = await openDialog({ api: { login: async () => (setToken(renewed), renewed) } });
    // A wake while the dialog is open connects nothing.
    vi.setSystemTime(Date.now() + 30000);
    await advance(10000);
    expect(sockets()).toHaveLength(1);
    fake.log.length = 0;
    await signIn(fake);
    await settle();
    expect(fake.names()).toEqual(["api.login", "api.getMe", "setMe", "loadMyAvatar", "refreshAll"]);
    expect(fake.callsOf("refreshAll")).toEqual([[]]);
    expect(sockets()).toHaveLength(2);
    act(() => current().open());
    expect(framesOf(current())[0]).toEqual({ type: "HELLO", data: { token: renewed, device: "desktop", client: "velmo-main" } });
  });

  it("ignores the old token's refusal that a stopped socket reports after the new sign-in", async () => {
    const renewed = tokenFor(7).replace("signature", "renewed");
    const fake = await start({ api: { login: async () => (setToken(renewed), renewed) } });
    act(() => current().open());
    const old = current();
    await act(() => emit("auth:required", { reason: "http 401 /buddies" }));
    await settle();
    act(() => {
      fake.session().reauth.setEmail("ann@example.test");
      fake.session().reauth.setPassword("pw");
    });
    await signIn(fake);
    await settle();
    const fresh = current();
    // A real close event names its socket; the fake's does not, so this one is made by hand.
    const closeWith = (socket: FakeWebSocket, code: number, reason: string) => {
      const event = new CloseEvent("close", { code, reason });
      Object.defineProperty(event, "target", { value: socket });
      socket.readyState = FakeWebSocket.CLOSED;
      act(() => socket.onclose?.(event));
    };
    closeWith(old, 1008, "bad token");
    expect(fake.session().reauth.open).toBe(false);
    expect(fresh.closeCalls).toEqual([]);
    act(() => fresh.open());
    closeWith(fresh, 1008, "bad token");
    expect(fake.session().reauth).toMatchObject({ open: true, reason: "ws 1008 bad token" });
  });

  it.each([
    ["hands over to a fresh main window", true],
    ["logs out without a gate to hand over to", false],
  ])("as another user %s, connecting nothing for the first", async (_name, withGate) => {
    const switchAccount = vi.fn();
    const other = tokenFor(8);
    const fake = await openDialog({ api: { login: async () => (setToken(other), other) }, switchAccount: withGate ? switchAccount : undefined });
    await signIn(fake);
    await settle();
    expect(switchAccount).toHaveBeenCalledTimes(withGate ? 1 : 0);
    expect(fake.callsOf("onLogout")).toHaveLength(withGate ? 0 : 1);
    expect(fake.callsOf("refreshAll")).toEqual([[true]]);
    expect(sockets()).toHaveLength(1);
  });

  it("tells another user by the profile when the token names nobody", async () => {
    const switchAccount = vi.fn();
    const fake = await openDialog({
      switchAccount,
      api: {
        login: async () => (setToken("opaque"), "opaque"),
        getMe: async () => (getToken() === "opaque" ? { ...ME, userId: 9 } : ME),
      },
    });
    await signIn(fake);
    await settle();
    expect(switchAccount).toHaveBeenCalledTimes(1);
  });

  it("shows a refused sign-in in the current language and keeps the socket down", async () => {
    const fake = await openDialog({ api: { login: async () => Promise.reject(new Error("Failed to fetch")) } });
    await signIn(fake);
    expect(fake.session().reauth.error).toBe("Can’t connect to the server to log in. Check your network and try again.");
    await act(() => i18n.changeLanguage("da"));
    expect(fake.session().reauth.error).not.toBe("Can’t connect to the server to log in. Check your network and try again.");
    expect(fake.session().reauth.error).toBe(i18n.t("errors.networkAction", { action: i18n.t("actions.login") }));
    await advance(60000);
    expect(sockets()).toHaveLength(1);
  });

  it.each([
    [{ reason: "http 401 /me" }, "http 401 /me"],
    [{}, "auth required"],
    [null, "auth required"],
  ])("opens for auth:required %j from any window, stopping the socket, and keeps the first reason", async (payload, reason) => {
    const fake = await start();
    act(() => current().open());
    shell.as("chat-7");
    await act(() => emit("auth:required", payload));
    await settle();
    expect(fake.session().reauth).toMatchObject({ open: true, reason });
    expect(current().sent.at(-1)).toBe('{"type":"GOODBYE","data":{}}');
    expect(current().closeCalls).toEqual([[1000, "reauth"]]);
    await act(() => emit("auth:required", { reason: "second" }));
    await settle();
    expect(fake.session().reauth.reason).toBe(reason);
  });

  it("shows the first reason of two auth:required that arrive before the dialog renders", async () => {
    const fake = await start();
    act(() => current().open());
    shell.as("chat-7");
    await act(async () => {
      await Promise.all([emit("auth:required", { reason: "http 401 /me" }), emit("auth:required", { reason: "http 401 /buddies" })]);
      await shell.settle();
    });
    await settle();
    expect(fake.session().reauth).toMatchObject({ open: true, reason: "http 401 /me" });
    expect(current().closeCalls).toEqual([[1000, "reauth"]]);
  });
});

describe("heartbeat, wake and stops", () => {
  it("reports presence every 60 s while the socket is open, with the latest values", async () => {
    const fake = await start();
    await advance(30000);
    act(() => current().open());
    const opened = current();
    await advance(HEARTBEAT_MS - 30000);
    fake.state.ownPresence = { state: "away", note: "AFK", nowPlaying: "" };
    await advance(HEARTBEAT_MS);
    expect(framesOf(opened).map((f) => [f.type, f.data.state])).toEqual([
      ["HELLO", undefined],
      ["PRESENCE_REPORT", "online"],
      ["PRESENCE_REPORT", "online"],
      ["PRESENCE_REPORT", "away"],
    ]);
    act(() => opened.closed(1006));
    await advance(HEARTBEAT_MS);
    expect(opened.sent).toHaveLength(4);
    expect(sockets().slice(1).every((s) => s.sent.length === 0)).toBe(true);
  });

  it("on a wake resyncs once even when woken again meanwhile, and reconnects each time", async () => {
    const gate = deferred<Buddy[]>();
    const buddies: Buddy[] = [{ userId: 3, imId: "1", displayName: "C" }];
    const fake = await start({ api: { listBuddies: () => gate.promise, getUnreadCounts: async () => ({ unreadCounts: { 3: 4 } }) } });
    act(() => current().open());
    await settle();
    fake.log.length = 0;
    for (let wake = 0; wake < 2; wake++) {
      vi.setSystemTime(Date.now() + 25000);
      await advance(10000);
    }
    expect(fake.callsOf("api.listBuddies")).toHaveLength(1);
    expect(sockets()).toHaveLength(3);
    expect(sockets()[0].closeCalls).toEqual([[undefined, undefined]]);
    gate.resolve(buddies);
    await settle();
    expect(fake.names().filter((n) => !n.startsWith("api."))).toEqual([
      "setBuddies",
      "setPending",
      "setGroupSessions",
      "replacePresence",
      "prefetchLatestHistoryForBuddies",
      "setUnreadCounts",
      "updateSettings",
      "saveSettingsNow",
    ]);
    expect(fake.callsOf("prefetchLatestHistoryForBuddies")).toEqual([[buddies, { limit: 5 }]]);
    expect(fake.state.settings.profile.unreadCounts).toEqual({ 3: 4 });
  });

  it("keeps the old lists when the resync fails, and still reconnects", async () => {
    const fake = await start({ api: { listPending: async () => Promise.reject(new Error("502 Bad gateway")) } });
    fake.log.length = 0;
    vi.setSystemTime(Date.now() + 25000);
    await advance(10000);
    await settle();
    expect(fake.names().filter((n) => !n.startsWith("api."))).toEqual([]);
    expect(console.log).toHaveBeenCalledWith("[Wake Detection] Failed to resync after wake:", expect.any(Error));
    expect(sockets()).toHaveLength(2);
  });

  it("at a close request says goodbye, closes, writes the pending settings and lets the window close", async () => {
    const fake = await start();
    act(() => current().open());
    await act(() => shell.requestClose("main"));
    expect(current().sent.at(-1)).toBe('{"type":"GOODBYE","data":{}}');
    expect(current().closeCalls).toEqual([[1000, "window close"]]);
    expect(fake.callsOf("flushSettingsSave")).toHaveLength(1);
    expect(shell.quit).toBe(true);
  });

  it.each([
    ["beforeunload", "unload"],
    ["pagehide", "pagehide"],
  ])("stops the socket on %s", async (event, reason) => {
    await start();
    act(() => current().open());
    act(() => void window.dispatchEvent(new Event(event)));
    expect(current().closeCalls).toEqual([[1000, reason]]);
    expect(current().sent.at(-1)).toBe('{"type":"GOODBYE","data":{}}');
  });

  it("at removal stops with its goodbye before the socket hook closes what is left, and removes its listeners", async () => {
    const fake = await start();
    act(() => current().open());
    const opened = current();
    fake.removeNow();
    await settle();
    expect(opened.closeCalls).toEqual([[1000, "cleanup"]]);
    expect(opened.sent.at(-1)).toBe('{"type":"GOODBYE","data":{}}');
    expect(fake.callsOf("onCleanup")).toHaveLength(1);
    expect(shell.window("main")!.isListening(CLOSE_REQUESTED)).toBe(false);
    expect(shell.window("main")!.isListening("auth:required")).toBe(false);
    act(() => opened.closed(1000, "cleanup"));
    await advance(60000);
    expect(sockets()).toHaveLength(1);
    expect(fake.callsOf("onLogout")).toHaveLength(0);
  });
});
