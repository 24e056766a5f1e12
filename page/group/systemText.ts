// The text of a membership line in the group's message list.
import type { TFunction } from "i18next";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import type { GroupSystemInfo } from "./groupMessages";
import { tr } from "./translate";

export function systemLineText(t: TFunction, system: GroupSystemInfo): string {
  const name = shownText(system.userName ?? "", SHOWN_LIMIT.name);
  const newName = shownText(system.newName ?? "", SHOWN_LIMIT.name);
  switch (system.kind) {
    case "joined":
      return tr(t, "groupChat.systemJoined", `${name} was added to the group`, { name });
    case "left":
      return system.reason === "disconnected"
        ? tr(t, "groupChat.systemWentOffline", `${name} went offline`, { name })
        : tr(t, "groupChat.systemLeft", `${name} left the group`, { name });
    case "online":
      return tr(t, "groupChat.systemOnline", `${name} is now online`, { name });
    case "renamed":
      return tr(t, "groupChat.systemRenamed", `${name} renamed the chat to "${newName}"`, { name, newName });
    default:
      return "";
  }
}
