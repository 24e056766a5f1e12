/** The group windows' roots, rendered by the page entry for "/group-chat" and "/start-group-chat". */
export { GroupChatWindow } from "./GroupChatWindow";
export { StartGroupChatWindow } from "./StartGroupChatWindow";
