/** The main window's realtime session: start-up, socket handlers, failure counting, re-login, heartbeat, wake. */
export type { RealtimeSessionDeps, RealtimeSession, OwnPresence, SessionApi } from "./types";
export { sessionApi } from "./types";
export { useRealtimeSession, HEARTBEAT_MS } from "./useRealtimeSession";
export { tokenUserId } from "./tokenUserId";
export { useOwnerId } from "./useOwnerId";
export { presenceMapFrom } from "./presenceSnapshot";
export { MAX_CONSECUTIVE_FAILURES, isAuthClose, reauthReasonFromClose } from "./closeRules";
export { AccountSwitchContext, legacyHistoryOwner } from "./accountSwitch";
