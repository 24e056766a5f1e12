// The seam between the realtime session and the main window's state: what the session needs from
// the state (it owns none of those values), and what it hands back.
import type {
  Buddy,
  GroupSession,
  Me,
  PendingRequest,
  PresenceState,
  ReauthState,
  ReconnectingSocket,
  StatusChoice,
  Language,
  UserErrorOptions,
} from "../../shared";
import * as rest from "../../shared/api/endpoints";
import { login } from "../../shared/api/auth";
import type { AppSettings, HistoryStore, RecentGroup } from "../../desktop";
import type { PresenceMap } from "../panels";
import type { SocketFrame } from "../protocol";

/** What a presence report carries: the effective presence, the status note, the now-playing text. */
export interface OwnPresence {
  state: PresenceState;
  note: string;
  nowPlaying: string;
}

/** The server calls the session makes; tests may hand in their own. */
export const sessionApi = {
  getMe: rest.getMe,
  getUnreadCounts: rest.getUnreadCounts,
  getAllPresence: rest.getAllPresence,
  listBuddies: rest.listBuddies,
  listPending: rest.listPending,
  listGroupSessions: rest.listGroupSessions,
  login,
};
export type SessionApi = typeof sessionApi;

export interface RealtimeSessionDeps {
  /** The gate's log-out: clears the token and removes the main window. */
  onLogout(): void;
  /** The frame dispatcher (see `createFrameDispatcher`). */
  onMessage(event: MessageEvent, socket: WebSocket): void;
  /** The signed-in user's id as the `Me` record gives it, 0 while unknown (see `useOwnerId`). */
  getOwnUserId(): number;
  history: Pick<HistoryStore, "migrateHistoryFromSettings" | "prefetchLatestHistoryForBuddies">;

  // ---- the settings copy ----
  getSettings(): AppSettings;
  /** Replaces the settings copy with the change applied to its latest value. */
  updateSettings(change: (current: AppSettings) => AppSettings): void;
  /** Writes the settings copy as it is now. */
  saveSettingsNow(): Promise<void>;
  /** Writes at once a debounced save still waiting, so that closing the window loses nothing. */
  flushSettingsSave(): Promise<void>;

  // ---- what the start-up sequence fills in, in this order ----
  setLanguage(language: Language): void;
  setIdleThresholdMs(ms: number): void;
  setAwayMessage(text: string): void;
  setNowPlayingText(text: string): void;
  setAvatarSrc(url: string): void;
  setUnreadCounts(counts: Record<string, number>): void;
  setRecentGroups(groups: RecentGroup[]): void;
  /** The stored default status, as it is (a value outside the choices included). */
  setStatus(choice: StatusChoice | string): void;
  setEffectiveStatus(state: PresenceState): void;
  /** Derives the status note from the presence just set. */
  applyPresenceNote(state: PresenceState): void;
  setMe(me: Me): void;
  /** Fails only on a network failure. */
  loadMyAvatar(userId: number): Promise<void>;
  /** The banner with the failure's sentence in the user's language. */
  setBannerError(error: unknown, options: UserErrorOptions): void;
  /**
   * The list refresh. Its initial form stops the socket with "initial refresh failed" and logs out
   * when it fails; both forms never reject.
   */
  refreshAll(initial?: boolean): Promise<unknown>;

  // ---- what the wake resync and the open handler replace ----
  setBuddies(buddies: Buddy[]): void;
  setPending(pending: PendingRequest[]): void;
  setGroupSessions(sessions: GroupSession[]): void;
  replacePresence(presence: PresenceMap): void;

  /** Read for every report, so that it carries the latest values. */
  getOwnPresence(): OwnPresence;
  /**
   * Every time a socket opens (after a drop and after a sign-in too), once the server's first frame on
   * it shows that the server has taken the HELLO: open windows catch up there.
   */
  onSocketOpen?(): void;
  /** Runs at clean-up, after the socket has stopped: the state drops its pending save and refresh timers there. */
  onCleanup?(): void;
  api?: Partial<SessionApi>;
}

export interface RealtimeSession {
  /** The socket hook's handle: `wsRef`, `connect`, `stopAndClose`, `forceReconnect`. */
  socket: ReconnectingSocket;
  /** Sends on the current socket while it is open; false when the frame was dropped. Throws when the send fails. */
  send(frame: SocketFrame<object>): boolean;
  /** The re-login dialog's state, for `ReauthDialog`. */
  reauth: ReauthState;
  /** Opens the re-login dialog (ignored while it is open). */
  requestReauth(reason: string): void;
}
