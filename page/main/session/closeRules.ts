// How socket errors and closes count towards ending the session. Every close counts, the ones the
// client made itself included; an open starts the count again.

export const MAX_CONSECUTIVE_FAILURES = 5;

/** A close that means the server refused the token: no count, no reconnect, the re-login dialog instead. */
export function isAuthClose(code: number, reason: string): boolean {
  if (code === 1008) return true;
  const lower = (reason ?? "").toLowerCase();
  return lower !== "" && (lower.includes("bad token") || lower.includes("policy"));
}

/** The reason the re-login dialog shows for an authentication close. */
export function reauthReasonFromClose(code: number, reason: string): string {
  return reason ? `ws ${code} ${reason}`.trim() : "ws policy";
}

export type SocketOutcome = { kind: "error" } | { kind: "close"; code: number; reason: string };

export interface FailureStep {
  count: number;
  /** Set for an authentication close. */
  reauthReason: string | null;
  /** True exactly when this outcome brings the count to the limit, so that it happens once. */
  logOut: boolean;
}

export function nextFailureStep(count: number, outcome: SocketOutcome): FailureStep {
  if (outcome.kind === "close" && isAuthClose(outcome.code, outcome.reason)) {
    return { count, reauthReason: reauthReasonFromClose(outcome.code, outcome.reason), logOut: false };
  }
  const next = count + 1;
  return { count: next, reauthReason: null, logOut: next === MAX_CONSECUTIVE_FAILURES };
}
