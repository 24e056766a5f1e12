/** The main window's realtime session: start-up, socket handlers, failure counting, re-login, heartbeat, wake. */
export type { RealtimeSessionDeps, RealtimeSession, OwnPresence, SessionApi } from "./types";
export { sessionApi } from "./types";
export { tokenUserId } from "./tokenUserId";
export { useOwnerId } from "./useOwnerId";
