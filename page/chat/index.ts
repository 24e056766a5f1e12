/** The conversation window: the root component of the route "/chat". */
export { ChatWindow } from "./ChatWindow";
