// For the session's tests: the main window's state as plain values behind the session's dependency
// interface, every call written to one ordered log.
import { vi } from "vitest";
import { DEFAULT_SETTINGS, type AppSettings } from "../../desktop";
import type { Me } from "../../shared";
import type { PresenceMap } from "../panels";
import type { OwnPresence, RealtimeSessionDeps, SessionApi } from "./types";

/** A session token whose payload names the user; the signature part is never checked by the page. */
export function tokenFor(sub: unknown): string {
  const payload = btoa(JSON.stringify({ sub })).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return `eyJhbGciOiJIUzI1NiJ9.${payload}.signature`;
}

export const ME: Me = { userId: 7, displayName: "Ann", imId: "111 222 333" };

const API_DEFAULTS: SessionApi = {
  getMe: async () => ME,
  getUnreadCounts: async () => ({ unreadCounts: {} }),
  getAllPresence: async () => [],
  listBuddies: async () => [],
  listPending: async () => [],
  listGroupSessions: async () => [],
  login: async () => "unused",
};

/**
 * `api` replaces server calls one by one; every server call, replaced or not, is logged as "api.<name>".
 * Nothing reaches a server: the calls not replaced answer as an empty account would.
 */
export function fakeSessionState(overrides: Partial<RealtimeSessionDeps> = {}, api: Partial<SessionApi> = {}) {
  const log: unknown[][] = [];
  const state = {
    settings: DEFAULT_SETTINGS as AppSettings,
    presence: {} as PresenceMap,
    me: null as Me | null,
    ownPresence: { state: "online", note: "", nowPlaying: "" } as OwnPresence,
    messages: [] as string[],
  };
  const record =
    <A extends unknown[], R>(name: string, act?: (...args: A) => R) =>
    (...args: A): R => {
      log.push([name, ...args]);
      return act?.(...args) as R;
    };
  const deps: RealtimeSessionDeps = {
    onLogout: record("onLogout"),
    onMessage: (event) => void state.messages.push(String(event.data)),
    getOwnUserId: () => state.me?.userId ?? 0,
    history: {
      migrateHistoryFromSettings: record("migrateHistoryFromSettings", async (settings: AppSettings) => settings),
      prefetchLatestHistoryForBuddies: record("prefetchLatestHistoryForBuddies", async () => {}),
    },
    getSettings: () => state.settings,
    updateSettings: record("updateSettings", (change: (s: AppSettings) => AppSettings) => void (state.settings = change(state.settings))),
    saveSettingsNow: record("saveSettingsNow", async () => {}),
    flushSettingsSave: record("flushSettingsSave", async () => {}),
    setLanguage: record("setLanguage"),
    setIdleThresholdMs: record("setIdleThresholdMs"),
    setAwayMessage: record("setAwayMessage"),
    setNowPlayingText: record("setNowPlayingText"),
    setAvatarSrc: record("setAvatarSrc"),
    setUnreadCounts: record("setUnreadCounts"),
    setRecentGroups: record("setRecentGroups"),
    setStatus: record("setStatus"),
    setEffectiveStatus: record("setEffectiveStatus"),
    applyPresenceNote: record("applyPresenceNote"),
    setMe: record("setMe", (me: Me) => void (state.me = me)),
    loadMyAvatar: record("loadMyAvatar", async () => {}),
    setBannerError: record("setBannerError"),
    refreshAll: record("refreshAll", async () => []),
    setBuddies: record("setBuddies"),
    setPending: record("setPending"),
    setGroupSessions: record("setGroupSessions"),
    replacePresence: record("replacePresence", (map: PresenceMap) => void (state.presence = map)),
    getOwnPresence: () => state.ownPresence,
    onCleanup: record("onCleanup"),
    api: Object.fromEntries(
      Object.entries({ ...API_DEFAULTS, ...api }).map(([name, call]) => [
        name,
        vi.fn((...args: unknown[]) => {
          log.push([`api.${name}`, ...args]);
          return (call as (...a: unknown[]) => unknown)(...args);
        }),
      ]),
    ) as unknown as SessionApi,
    ...overrides,
  };
  const names = () => log.map((entry) => entry[0] as string);
  const callsOf = (name: string) => log.filter((entry) => entry[0] === name).map((entry) => entry.slice(1));
  return { deps, log, state, names, callsOf };
}
