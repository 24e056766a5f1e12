// Values the group window derives from its state: the title, the pumpkin rule and whether it can send.
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import { GROUP_TITLE_LIMIT, isDefaultGroupName, truncateText, type GroupParticipant } from "./groupUtil";

export interface GroupTitle {
  raw: string;
  short: string;
}

/** A default-named group is titled by its members' names, each bounded; any other by its own name. */
export function groupTitle(participants: readonly GroupParticipant[], groupName: string, initialName: string): GroupTitle {
  let raw = shownText(groupName, SHOWN_LIMIT.name);
  if (isDefaultGroupName(groupName)) {
    const names = participants
      .map((p) => shownText(p.name.trim(), SHOWN_LIMIT.name))
      .filter((name) => name !== "")
      .sort((a, b) => a.localeCompare(b));
    raw = names.length > 0 ? names.join(", ") : shownText(initialName, SHOWN_LIMIT.name);
  }
  return { raw, short: truncateText(raw, GROUP_TITLE_LIMIT) };
}

/** Names holding the letters TTA in any case, also inside a word, send the pumpkin. */
export function isTtaName(groupName: string): boolean {
  return groupName.toUpperCase().includes("TTA");
}

export function canSendNow(isAuthed: boolean, sending: boolean, text: string, isTta: boolean): boolean {
  return isAuthed && !sending && (text.trim() !== "" || isTta);
}
