// The hub's two views of the server's conversation: the history answers and the send tracker, each
// telling the other what it learns. Both belong to the account signed in when they are made.
import type { HistoryStore } from "../../desktop";
import { createPendingSends } from "../../desktop/pendingSends";
import { createHistoryAnswers, type GroupCatchUp } from "./historyAnswers";
import { createSendTracker, type SendTrackerDeps } from "./sendTracker";

/** The newest server page that puts lines of one second in the server's order after a confirmation. */
const SERVER_PAGE_FOR_ORDER = 20;

export function hubServices(
  history: HistoryStore,
  getOwnerId: () => number,
  groups?: GroupCatchUp,
  server: Partial<Pick<SendTrackerDeps, "sendMessage" | "getMessageHistory" | "reaskMs" | "socket" | "me" | "echoWaitMs">> = {},
) {
  const sends = createSendTracker({
    ...server,
    // The account is fixed here: a reply that arrives after a switch is not the next account's.
    pending: createPendingSends(getOwnerId()),
    currentOwner: getOwnerId,
    history,
    showServerPage: (buddyUserId) => void historyAnswers.answer({ buddyUserId, limit: SERVER_PAGE_FOR_ORDER }),
  });
  const historyAnswers = createHistoryAnswers(history, { beforeServerPage: sends.confirmFrom, beforeGroupPage: sends.confirmGroup, groups });
  return { historyAnswers, sends };
}
