import type { PresenceState, StatusChoice } from "../../shared";
import { FLAG_DK_URL, FLAG_EU_URL } from "./images";

/** The status choices of the header's select; the labels are fixed English texts. */
export const STATUS_CHOICES: { value: StatusChoice; label: string }[] = [
  { value: "auto", label: "Auto" },
  { value: "online", label: "Online" },
  { value: "away", label: "Away" },
  { value: "busy", label: "Busy" },
];

export const LANGUAGE_CHOICES: { value: "en" | "da"; label: string; img: string }[] = [
  { value: "en", label: "EU", img: FLAG_EU_URL },
  { value: "da", label: "DK", img: FLAG_DK_URL },
];

/** The state the header shows: the reported one while the choice is "auto", else the choice itself. */
export function shownStatus(status: StatusChoice | string, effectiveStatus: PresenceState | string): string {
  return status === "auto" ? effectiveStatus : status;
}

/** The avatar's stand-in letter: the name's first character upper-cased, "U" for a blank name. */
export function initialLetter(name: string): string {
  // By code point, so a name starting with an emoji keeps the whole character.
  const [first] = name.trim();
  return first === undefined ? "U" : first.toUpperCase();
}

export const PENDING_TITLE = "Pending requests";

/** The pending button's tooltip, with the count once there is one. */
export function pendingTitle(count: number): string {
  return count > 0 ? `${PENDING_TITLE} (${count})` : PENDING_TITLE;
}
