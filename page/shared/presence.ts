export type PresenceState = "online" | "away" | "busy" | "offline";

/** What the user picks; "auto" reports online and goes away after the idle time. */
export type StatusChoice = "auto" | "online" | "away" | "busy";

interface PresenceLook {
  color: string;
  dot: string;
  rank: number;
  labelKey: string;
}

const LOOKS: Record<"online" | "away" | "busy", PresenceLook> = {
  online: { color: "#34c759", dot: "🟢", rank: 0, labelKey: "buddies.status.online" },
  away: { color: "#ffe100", dot: "🟡", rank: 1, labelKey: "buddies.status.away" },
  busy: { color: "#ff3b30", dot: "🔴", rank: 2, labelKey: "buddies.status.busy" },
};

// Every value that is not a known state, "offline" included, is shown as offline.
const OFFLINE: PresenceLook = { color: "#94a3b8", dot: "\u26AA\uFE0F", rank: 3, labelKey: "buddies.status.offline" };

function lookOf(state: unknown): PresenceLook {
  return typeof state === "string" && Object.hasOwn(LOOKS, state) ? LOOKS[state as keyof typeof LOOKS] : OFFLINE;
}

export function presenceColor(state: unknown): string {
  return lookOf(state).color;
}

export function dot(state: unknown): string {
  return lookOf(state).dot;
}

/** Sort rank of the buddy list, lower first. */
export function presenceRank(state: unknown): number {
  return lookOf(state).rank;
}

/** The translation key of a state's label. */
export function presenceLabelKey(state: unknown): string {
  return lookOf(state).labelKey;
}

export function deviceIcon(device: unknown): string {
  return device === "web" ? "🌐" : "";
}
