// Reading the frames the server sends: each kind's fields with their conversions and defaults, and
// the fields a frame cannot do without (a frame lacking one is dropped whole).
import { serverTimeMs, type Attachment } from "../../shared";
import {
  attachmentsField,
  groupUnreadMapFrom,
  isPlainObject,
  numberField,
  presenceFrom,
  textField,
  unreadMapFrom,
  type Fields,
} from "../../shared/fields";
import { FRAME } from "./frames";

/** A group participant as the frame gives it; the values are passed on to the group window unchanged. */
export interface FrameParticipant {
  userId: unknown;
  name: unknown;
  status: unknown;
  role: unknown;
}

export type InboundFrame =
  | {
      type: typeof FRAME.STATE_SYNC;
      /** Null when the frame's `unread` is not an object; else only the keys that are user ids. */
      unread: Record<string, number> | null;
      groupUnread: Record<string, number> | null;
    }
  | {
      type: typeof FRAME.PRESENCE_UPDATE;
      userId: number;
      state: string;
      note: string;
      nowPlaying: string;
      avatarVersion: number;
      device: string;
      transitionToOnline: boolean;
    }
  | { type: typeof FRAME.MSG_RECV; fromUserId: number; body: string; msgId: string; tsUnix: number; attachments: Attachment[] }
  | { type: typeof FRAME.TYPING_UPDATE; fromUserId: number; isTyping: boolean }
  | { type: typeof FRAME.NUDGE_RECV; fromUserId: number }
  | { type: typeof FRAME.BUDDY_ADDED }
  | { type: typeof FRAME.GROUP_INVITE; sessionId: string; fromUserId: number }
  | { type: typeof FRAME.GROUP_SESSION_CREATED; sessionId: string; reused: boolean; participants: FrameParticipant[] }
  | { type: typeof FRAME.GROUP_SESSION_JOINED; sessionId: string; participants: FrameParticipant[] }
  | {
      type: typeof FRAME.GROUP_MSG_RECV;
      sessionId: string;
      msgId: string;
      fromUserId: number;
      fromName: string;
      body: string;
      tsUnix: number;
    }
  | { type: typeof FRAME.GROUP_PARTICIPANT_JOINED; sessionId: string; userId: number; name: string; tsUnix: number }
  | { type: typeof FRAME.GROUP_PARTICIPANT_LEFT; sessionId: string; userId: number; name: string; reason: string; tsUnix: number }
  | { type: typeof FRAME.GROUP_SESSION_RENAMED; sessionId: string; name: string; renamedByName: string; tsUnix: number };

function participantsField(value: unknown): FrameParticipant[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isPlainObject).map(({ userId, name, status, role }) => ({ userId, name, status, role }));
}

function readFrame(type: string, d: Fields): InboundFrame | null {
  switch (type) {
    case FRAME.STATE_SYNC:
      return { type, unread: unreadMapFrom(d.unread), groupUnread: groupUnreadMapFrom(d.groupUnread) };
    case FRAME.PRESENCE_UPDATE: {
      const presence = presenceFrom(d);
      return presence && { type, ...presence, transitionToOnline: Boolean(d.transitionToOnline) };
    }
    case FRAME.MSG_RECV: {
      const fromUserId = numberField(d.fromUserId);
      const body = textField(d.body);
      const attachments = attachmentsField(d.attachments);
      if (fromUserId === 0 || (body === "" && attachments.length === 0)) return null;
      return { type, fromUserId, body, msgId: textField(d.msgId), tsUnix: numberField(d.tsUnix), attachments };
    }
    case FRAME.TYPING_UPDATE: {
      const fromUserId = numberField(d.fromUserId);
      return fromUserId === 0 ? null : { type, fromUserId, isTyping: Boolean(d.isTyping) };
    }
    case FRAME.NUDGE_RECV:
      return { type, fromUserId: numberField(d.fromUserId) };
    case FRAME.BUDDY_ADDED:
      return { type };
    case FRAME.GROUP_INVITE: {
      const sessionId = textField(d.sessionId);
      const fromUserId = numberField(d.fromUserId);
      return sessionId === "" || fromUserId === 0 ? null : { type, sessionId, fromUserId };
    }
    case FRAME.GROUP_SESSION_CREATED: {
      const sessionId = textField(d.sessionId);
      if (sessionId === "") return null;
      return { type, sessionId, reused: Boolean(d.reused), participants: participantsField(d.participants) };
    }
    case FRAME.GROUP_SESSION_JOINED: {
      const sessionId = textField(d.sessionId);
      return sessionId === "" ? null : { type, sessionId, participants: participantsField(d.participants) };
    }
    case FRAME.GROUP_MSG_RECV: {
      const sessionId = textField(d.sessionId);
      const msgId = textField(d.msgId);
      if (sessionId === "" || msgId === "") return null;
      return {
        type,
        sessionId,
        msgId,
        fromUserId: numberField(d.fromUserId),
        fromName: textField(d.fromName),
        body: textField(d.body),
        tsUnix: numberField(d.tsUnix),
      };
    }
    case FRAME.GROUP_PARTICIPANT_JOINED:
    case FRAME.GROUP_PARTICIPANT_LEFT: {
      const sessionId = textField(d.sessionId);
      const userId = numberField(d.userId);
      if (sessionId === "" || userId === 0) return null;
      const common = { sessionId, userId, name: textField(d.name), tsUnix: numberField(d.tsUnix) };
      return type === FRAME.GROUP_PARTICIPANT_JOINED
        ? { type, ...common }
        : { type, ...common, reason: textField(d.reason, "left") };
    }
    case FRAME.GROUP_SESSION_RENAMED: {
      const sessionId = textField(d.sessionId);
      const name = textField(d.name);
      if (sessionId === "" || name === "") return null;
      return { type, sessionId, name, renamedByName: textField(d.renamedByName), tsUnix: numberField(d.tsUnix) };
    }
    default:
      return null;
  }
}

/** One received message text as a frame the client understands, or null (not JSON, unknown kind, a required field missing). */
export function parseFrame(text: unknown): InboundFrame | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(String(text));
  } catch {
    return null;
  }
  if (!isPlainObject(parsed) || typeof parsed.type !== "string") return null;
  return readFrame(parsed.type, isPlainObject(parsed.data) ? parsed.data : {});
}

/** A frame's time in ms: its Unix seconds, or the client's clock when it has none or one that cannot be now. */
export function frameTimeMs(tsUnix: number, now: number = Date.now()): number {
  return serverTimeMs(tsUnix, now);
}
