import { REDIRECT_NOT_FOLLOWED } from "./api/http";
import { i18n } from "./i18n";

export interface UserErrorOptions {
  /** Key of an action phrase, usually in the group "actions". */
  actionKey?: string;
  actionParams?: Record<string, unknown>;
  /** A ready action phrase, used only without `actionKey`. */
  action?: string;
}

function errorToText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object") {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string") return message;
    try {
      return String(error);
    } catch {
      return "";
    }
  }
  return "";
}

const REQUEST_METHODS = ["GET", "POST", "PUT", "DELETE"];

/** Drops leading "<METHOD> /path failed:" prefixes, each method at most once and in this order. */
function stripRequestPrefix(text: string): string {
  let rest = text;
  for (const method of REQUEST_METHODS) {
    rest = rest.replace(new RegExp(`^${method}\\s+/\\S+\\s+failed:\\s*`, "i"), "");
  }
  return rest.trim();
}

const SESSION_WORDS = ["missing token", "not logged in", "bad token", "token expired", "expired token", "policy"];
const NETWORK_WORDS = ["cors", "failed to fetch", "networkerror", "load failed", "fetch failed"];
const TIMEOUT_WORDS = ["timeout", "timed out"];
const SERVER_PROBLEM = /(?<![\p{L}\p{N}_])(?:500|502|503|504)(?![\p{L}\p{N}_])/u;
const NO_ACCESS = /(?<![\p{L}\p{N}_])(?:401|403)(?![\p{L}\p{N}_])/u;
const CAPITAL_RUN = /[A-Z]{2,}(?![\p{L}\p{N}_])/u;
const MAX_SHOWN_LENGTH = 160;

/** A text that reads as a sentence for the user rather than a code or a dump. */
function isPresentable(text: string): boolean {
  return text !== "" && [...text].length <= MAX_SHOWN_LENGTH && !CAPITAL_RUN.test(text);
}

/** One sentence in the current language for any failure; never fails. */
export function toUserErrorMessage(error: unknown, options: UserErrorOptions = {}): string {
  const text = stripRequestPrefix(errorToText(error));
  const lower = text.toLowerCase();
  const action = options.actionKey ? i18n.t(options.actionKey, options.actionParams ?? {}) : options.action;
  const withAction = (key: string) => (action ? i18n.t(`errors.${key}Action`, { action }) : i18n.t(`errors.${key}`));

  if (SESSION_WORDS.some((word) => lower.includes(word))) return i18n.t("errors.sessionExpired");
  if (NETWORK_WORDS.some((word) => lower.includes(word))) return withAction("network");
  if (TIMEOUT_WORDS.some((word) => lower.includes(word))) return withAction("timeout");
  // A server that sends a request elsewhere is at fault as much as one that fails it.
  if (SERVER_PROBLEM.test(text) || lower.includes(REDIRECT_NOT_FOLLOWED.toLowerCase())) return i18n.t("errors.serverProblems");
  if (NO_ACCESS.test(text)) return i18n.t("errors.noAccess");
  if (isPresentable(text)) return text;
  return withAction("generic");
}
