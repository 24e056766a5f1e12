/** The shared client core: what every window uses to reach the server, show texts and presence. */

export const APP_NAME = "OLVA";

export { HTTP_BASE, WS_URL } from "./addresses";
export { TOKEN_KEY, LAST_EMAIL_KEY, getToken, setToken, clearToken } from "./token";

export { apiFetch, ensureOk, fetchWithToken, refusalBody } from "./api/http";
export { login, registerInviteOnly, NO_TOKEN_IN_REPLY } from "./api/auth";
export { withDeadline, REQUEST_LIMIT_MS, LONG_REQUEST_LIMIT_MS } from "./api/deadline";
export * from "./api/endpoints";
export type * from "./types";

export { i18n, initI18n, normalizeLanguage, LANG_KEY, type Language } from "./i18n";
export { toUserErrorMessage, type UserErrorOptions } from "./errors";
export { DAY_MS, isPlausibleTime, serverTimeMs } from "./serverTime";

export { setPlatformAdapter, getPlatform, type PlatformAdapter, type PlatformStorage } from "./platform";
export {
  presenceColor,
  dot,
  presenceRank,
  presenceLabelKey,
  deviceIcon,
  type PresenceState,
  type StatusChoice,
} from "./presence";
export { EMOTICON_RULES, TOP100_POPULAR_EMOJIS, applyEmoticons, replaceEmoticons, type EmoticonRule } from "./emoticons";
export { URL_PATTERN, splitLinkToken, normalizeUrl } from "./links";
export { VersionFooter, type VersionFooterProps } from "./VersionFooter";
export { IsolatedText, type IsolatedTextProps } from "./IsolatedText";
export { textParts, type TextPart } from "./textParts";
export { ImagePreviewModal, type ImagePreviewModalProps } from "./ImagePreviewModal";
export type { ImagePreview } from "./imagePreview";

export {
  useReconnectingSocket,
  type ReconnectingSocket,
  type ReconnectingSocketOptions,
} from "./hooks/useReconnectingSocket";
export { useAutoAway, ACTIVITY_EVENTS, type AutoAwayOptions } from "./hooks/useAutoAway";
export { useWakeFromSleep, type WakeFromSleepOptions } from "./hooks/useWakeFromSleep";
export { useReauth, type ReauthOptions, type ReauthState } from "./hooks/useReauth";
export { useRemoteTyping } from "./hooks/useRemoteTyping";
export { useClickOutside, type ClickOutsideOptions } from "./hooks/useClickOutside";
export { pLimit } from "./pLimit";

export * from "./windowEvents";
