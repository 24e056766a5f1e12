// Everything the main window knows for one signed-in session, as one value that is replaced on every
// change. Listeners, timers and socket handlers registered once read the latest value through `get()`.
import type { Buddy, GroupSession, Language, Me, PendingRequest, PresenceState, StatusChoice } from "../../shared";
import { DEFAULT_SETTINGS, type AppSettings, type RecentGroup } from "../../desktop";
import type { PresenceMap } from "../panels";
import type { Banner } from "./banner";

export interface MainState {
  me: Me | null;
  avatarSrc: string;
  buddies: Buddy[];
  pending: PendingRequest[];
  presence: PresenceMap;
  groupSessions: GroupSession[];
  /** Buddy user id to count. */
  unreadCounts: Record<number, number>;
  /** Group session id to count; never saved. */
  groupUnreadCounts: Record<string, number>;
  recentGroups: RecentGroup[];
  status: StatusChoice | string;
  effectiveStatus: Exclude<PresenceState, "offline">;
  statusNote: string;
  awayMessage: string;
  nowPlayingText: string;
  language: Language;
  loading: boolean;
  banner: Banner | null;
  query: string;
  addBuddyOpen: boolean;
  addBuddyValue: string;
  invitesOpen: boolean;
  pendingOpen: boolean;
  /** The in-memory copy of the settings file. */
  settings: AppSettings;
  /** The auto-away threshold in ms. */
  idleMs: number;
}

export function initialMainState(language: Language): MainState {
  return {
    me: null,
    avatarSrc: "",
    buddies: [],
    pending: [],
    presence: {},
    groupSessions: [],
    unreadCounts: {},
    groupUnreadCounts: {},
    recentGroups: [],
    status: "auto",
    effectiveStatus: "online",
    statusNote: "",
    awayMessage: "",
    nowPlayingText: "",
    language,
    loading: true,
    banner: null,
    query: "",
    addBuddyOpen: false,
    addBuddyValue: "",
    invitesOpen: false,
    pendingOpen: false,
    settings: DEFAULT_SETTINGS,
    idleMs: DEFAULT_SETTINGS.presence.autoAwayMinutes * 60000,
  };
}

export type StateUpdate = Partial<MainState> | ((state: MainState) => Partial<MainState>);

export interface MainStore {
  get(): MainState;
  /** Applies a change to the latest value; a function receives that value. */
  set(update: StateUpdate): void;
  subscribe(listener: () => void): () => void;
}

export function createMainStore(initial: MainState): MainStore {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(update) {
      const change = typeof update === "function" ? update(state) : update;
      state = { ...state, ...change };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The settings copy with one section's fields replaced; the other sections are shared, not copied. */
export function withSection<K extends "presence" | "profile" | "ui">(
  settings: AppSettings,
  section: K,
  fields: Partial<AppSettings[K]>,
): AppSettings {
  return { ...settings, [section]: { ...settings[section], ...fields } };
}
