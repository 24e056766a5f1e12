// The realtime socket's frames: one JSON text message each, {"type": KIND, "data": {...}}. The
// builders fix the member order of every frame the client sends, so the text on the wire is exact.
import type { PresenceState } from "../../shared";

/** Every frame kind of the protocol, both directions. */
export const FRAME = {
  // client -> server
  HELLO: "HELLO",
  PRESENCE_REPORT: "PRESENCE_REPORT",
  TYPING: "TYPING",
  NUDGE: "NUDGE",
  MSG_ACK: "MSG_ACK",
  CREATE_GROUP_SESSION: "CREATE_GROUP_SESSION",
  JOIN_GROUP_SESSION: "JOIN_GROUP_SESSION",
  LEAVE_GROUP_SESSION: "LEAVE_GROUP_SESSION",
  RENAME_GROUP_SESSION: "RENAME_GROUP_SESSION",
  GROUP_MSG_SEND: "GROUP_MSG_SEND",
  GOODBYE: "GOODBYE",
  // server -> client
  STATE_SYNC: "STATE_SYNC",
  PRESENCE_UPDATE: "PRESENCE_UPDATE",
  MSG_RECV: "MSG_RECV",
  TYPING_UPDATE: "TYPING_UPDATE",
  NUDGE_RECV: "NUDGE_RECV",
  BUDDY_ADDED: "BUDDY_ADDED",
  GROUP_INVITE: "GROUP_INVITE",
  GROUP_SESSION_CREATED: "GROUP_SESSION_CREATED",
  GROUP_SESSION_JOINED: "GROUP_SESSION_JOINED",
  GROUP_MSG_RECV: "GROUP_MSG_RECV",
  GROUP_PARTICIPANT_JOINED: "GROUP_PARTICIPANT_JOINED",
  GROUP_PARTICIPANT_LEFT: "GROUP_PARTICIPANT_LEFT",
  GROUP_SESSION_RENAMED: "GROUP_SESSION_RENAMED",
} as const;

export type FrameKind = (typeof FRAME)[keyof typeof FRAME];

/** One frame as it travels: `type` first, `data` second. */
export interface SocketFrame<D extends object = Record<string, unknown>> {
  type: FrameKind;
  data: D;
}

const frame = <D extends object>(type: FrameKind, data: D): SocketFrame<D> => ({ type, data });

/** The first frame on every opened socket; an empty token when none is stored. */
export const helloFrame = (token: string | null | undefined) =>
  frame(FRAME.HELLO, { token: token ?? "", device: "desktop", client: "velmo-main" });

export const presenceReportFrame = (state: PresenceState, note: string, nowPlaying: string) =>
  frame(FRAME.PRESENCE_REPORT, { state, note, nowPlaying: nowPlaying.trim() });

export const typingFrame = (toUserId: number, isTyping: boolean) => frame(FRAME.TYPING, { toUserId, isTyping });

export const nudgeFrame = (toUserId: number) => frame(FRAME.NUDGE, { toUserId });

export const msgAckFrame = (msgId: string) => frame(FRAME.MSG_ACK, { msgId });

/** The ids in the order the user picked them. */
export const createGroupSessionFrame = (inviteUserIds: number[]) =>
  frame(FRAME.CREATE_GROUP_SESSION, { inviteUserIds: [...inviteUserIds] });

export const joinGroupSessionFrame = (sessionId: string) => frame(FRAME.JOIN_GROUP_SESSION, { sessionId });

export const leaveGroupSessionFrame = (sessionId: string) => frame(FRAME.LEAVE_GROUP_SESSION, { sessionId });

export const renameGroupSessionFrame = (sessionId: string, name: string) =>
  frame(FRAME.RENAME_GROUP_SESSION, { sessionId, name: name.trim() });

/** The body goes as the group window sent it: that window trims it, so nothing here trims again. */
export const groupMsgSendFrame = (sessionId: string, body: string, clientMsgId: string) =>
  frame(FRAME.GROUP_MSG_SEND, { sessionId, body, clientMsgId, attachments: [] as never[] });

export const goodbyeFrame = () => frame(FRAME.GOODBYE, {});

const OPEN = 1;

export function isOpen(socket: WebSocket | null | undefined): socket is WebSocket {
  return !!socket && socket.readyState === OPEN;
}

/**
 * Sends the frame when the socket exists and is open; otherwise drops it and says so by returning false.
 * A failing send throws, for the caller to log.
 */
export function sendFrame(socket: WebSocket | null | undefined, outgoing: SocketFrame<object>): boolean {
  if (!isOpen(socket)) return false;
  socket.send(JSON.stringify(outgoing));
  return true;
}
