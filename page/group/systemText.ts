// The sentence of a membership line in the group's message list, with the names it holds as values.
import type { TFunction } from "i18next";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import { textParts, type TextPart } from "../shared/textParts";
import type { GroupSystemInfo } from "./groupMessages";
import { tr } from "./translate";

export function systemLineParts(t: TFunction, system: GroupSystemInfo): TextPart[] {
  const values = { name: shownText(system.userName ?? "", SHOWN_LIMIT.name), newName: shownText(system.newName ?? "", SHOWN_LIMIT.name) };
  return textParts(({ name, newName }) => {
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
  }, values);
}
