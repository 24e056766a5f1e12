// The secondary windows as the main window creates them: label, URL path with query, title and size.
import type { WebviewWindowOptions } from "@velmo/webviewWindow";
import type { Buddy, GroupSession } from "../../shared";
import { SHOWN_LIMIT, shownText } from "../../shared/shownText";

export const START_GROUP_LABEL = "start-group-chat";

export const CHAT_LABEL_PREFIX = "chat-";
export const chatLabel = (buddyUserId: number) => `${CHAT_LABEL_PREFIX}${buddyUserId}`;
export const GROUP_LABEL_PREFIX = "group-";
export const groupLabel = (sessionId: string) => `${GROUP_LABEL_PREFIX}${sessionId}`;

export interface WindowSpec {
  label: string;
  options: WebviewWindowOptions;
}

// An en dash with a blank on each side.
const DASH = " \u2013 ";

const query = (pairs: [string, string][]) => pairs.map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join("&");

/** `myName` is the user's own display name; it is left out of the URL when empty. */
export function chatWindowSpec(buddy: Buddy, myName: string): WindowSpec {
  const pairs: [string, string][] = [
    ["buddy", String(buddy.imId ?? "")],
    ["name", String(buddy.displayName ?? "")],
    ["uid", String(Number(buddy.userId))],
  ];
  if (myName !== "") pairs.push(["myName", myName]);
  return {
    label: chatLabel(buddy.userId),
    options: {
      url: `/chat?${query(pairs)}`,
      title: `Chat${DASH}${shownText(buddy.displayName ?? "", SHOWN_LIMIT.name)}`,
      width: 420,
      height: 520,
      resizable: true,
    },
  };
}

/** The name is the session's as the server gives it, possibly empty. */
export function groupWindowSpec(session: Pick<GroupSession, "id" | "name">): WindowSpec {
  const name = session.name ?? "";
  return {
    label: groupLabel(session.id),
    options: {
      url: `/group-chat?${query([
        ["sessionId", session.id],
        ["name", name],
      ])}`,
      title: `Group${DASH}${shownText(name, SHOWN_LIMIT.name)}`,
      width: 480,
      height: 600,
      resizable: true,
    },
  };
}

/** `title` is the interface string "groupChat.startTitle" in the current language. */
export function startGroupWindowSpec(title: string): WindowSpec {
  return {
    label: START_GROUP_LABEL,
    options: {
      url: "/start-group-chat",
      title: title || "Start Group Chat",
      width: 450,
      height: 600,
      resizable: true,
      minWidth: 360,
      minHeight: 400,
    },
  };
}
