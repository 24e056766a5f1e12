import type { Invite } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";

export const MAX_ACTIVE_INVITES = 5;
export const COPIED_MARK_MS = 1500;

/** The translation function as the helpers here call it. */
export type Translate = (key: string, options?: Record<string, unknown>) => string;

const HOUR_MS = 3600 * 1000;

const present = (value: unknown) => value !== undefined && value !== null && value !== "";

export const isUsed = (invite: Invite) => present(invite.usedAt);

/** The expiry in ms since the epoch; null when there is none or it does not read as a date. */
export function expiryMs(expiresAt: Invite["expiresAt"]): number | null {
  if (!present(expiresAt)) return null;
  const ms = new Date(expiresAt as string | number).getTime();
  // An unreadable expiry counts as none, so the row neither reads "NaN" nor lands in the history.
  return Number.isNaN(ms) ? null : ms;
}

export function isExpired(invite: Invite, now: number): boolean {
  const ms = expiryMs(invite.expiresAt);
  return ms !== null && ms <= now;
}

/** Unused and not expired: it can still be copied, revoked and used. */
export const isLive = (invite: Invite, now: number) => !isUsed(invite) && !isExpired(invite, now);

/** The active invites and the rest, each in the list's order. */
export function splitInvites(invites: Invite[], now: number): { active: Invite[]; history: Invite[] } {
  const active: Invite[] = [];
  const history: Invite[] = [];
  for (const invite of invites) (isLive(invite, now) ? active : history).push(invite);
  return { active, history };
}

/** "Expires in …" in whole hours (at least one) below a day, else whole days; "" without an expiry. */
export function formatInviteExpiry(t: Translate, expiresAt: Invite["expiresAt"], now = Date.now()): string {
  const at = expiryMs(expiresAt);
  if (at === null) return "";
  const ms = at - now;
  if (ms <= 0) return t("invites.expired");
  const hours = Math.floor(ms / HOUR_MS);
  if (hours < 24) return t("invites.expiresIn", { value: t("invites.hours", { count: Math.max(1, hours) }) });
  return t("invites.expiresIn", { value: t("invites.days", { count: Math.floor(hours / 24) }) });
}

/** The line under an invite's code. */
export function inviteStatusLine(t: Translate, invite: Invite, now: number): string {
  if (isUsed(invite)) {
    const name = invite.usedByName ? shownText(invite.usedByName, SHOWN_LIMIT.name) : `#${invite.usedByUserId ?? ""}`;
    return t("invites.usedBy", { name });
  }
  if (isExpired(invite, now)) return t("invites.expired");
  return formatInviteExpiry(t, invite.expiresAt, now);
}
