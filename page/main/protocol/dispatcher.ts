// What the main window does with each frame the server sends. The state it changes and the services
// it calls come in as dependencies, so the main window's state owns the values and this file owns
// the order of the steps.
import type { Attachment, GroupSession } from "../../shared";
import { WINDOW_EVENTS } from "../../shared/windowEvents";
import type { AppSettings, HistoryStore, UiSoundKind } from "../../desktop";
import { createIntervalLimiter } from "../../shared/intervalLimiter";
import { createRefreshScheduler } from "../state/refreshScheduler";
import type { PresenceEntry } from "../panels";
import { FRAME, msgAckFrame, sendFrame } from "./frames";
import { textField } from "../../shared/fields";
import { frameTimeMs, type FrameParticipant, type InboundFrame, parseFrame } from "./parse";
import { joinedLineId, leftLineId, receivedMessageId, renamedLineId } from "./ids";
import { withReceivedMessage } from "./receivedInSettings";

export interface RecentGroupMember {
  userId: number;
  name: string;
}

export interface FrameDispatcherDeps {
  // ---- the shell and the desktop (see `shellFrameDeps` for the real ones) ----
  /** To every window. */
  emit(event: string, payload: unknown): Promise<void> | void;
  /** To the window with that label only. */
  emitTo(label: string, event: string, payload: unknown): Promise<void> | void;
  /** False when no such window is open; rejects when the shell cannot say. */
  isWindowFocused(label: string): Promise<boolean>;
  /** The cached file's path, or null when nothing was cached. */
  cacheAttachment(attachment: Attachment): Promise<string | null>;
  playSound(kind: UiSoundKind): unknown;
  listGroupSessions(): Promise<GroupSession[]>;

  // ---- the main window's state ----
  history: Pick<HistoryStore, "appendHistory" | "updateHistoryMessageAttachments" | "appendGroupHistory">;
  /** The signed-in user's id, 0 while unknown. */
  getOwnUserId(): number;
  /** A group message of the user's own: the echo that settles its send. */
  onOwnGroupMessage?(sessionId: string, message: { id: string; fromUserId: number; body: string; ts: number }): void;
  setPresenceEntry(userId: number, entry: PresenceEntry): void;
  /** Replaces the whole one-to-one unread map (keys are user ids as text). */
  replaceUnreadCounts(counts: Record<string, number>): void;
  replaceGroupUnreadCounts(counts: Record<string, number>): void;
  /** Adds one to the latest count, so that frames close together all add up. */
  incrementUnread(userId: number): void;
  incrementGroupUnread(sessionId: string): void;
  /** Replaces the settings copy with the change applied to its latest value. */
  updateSettings(change: (current: AppSettings) => AppSettings): void;
  /** Writes the settings copy now, or once the last write is a second old; never fails. */
  saveSettingsSoon(): void;
  /** Changes the group session list from its latest value. */
  updateGroupSessions(change: (current: GroupSession[]) => GroupSession[]): void;
  scheduleRefresh(): void;
  requestAttention(): unknown;
  recordRecentGroup(members: RecentGroupMember[]): unknown;
  joinGroupSession(sessionId: string): unknown;
  closeGroupWindow(sessionId: string): unknown;
}

export interface FrameDispatcher {
  (event: MessageEvent, socket: WebSocket): void;
  /** Drops a group session list fetch that frames asked for and that has not started. */
  cancel(): void;
}

/**
 * A burst of frames plays each sound and asks for attention once at its start and once after it,
 * rather than once a frame: every call is a media element or a round of window queries.
 */
export const NOTIFY_INTERVAL_MS = 250;

const chatLabel = (userId: number) => `chat-${userId}`;
const groupLabel = (sessionId: string) => `group-${sessionId}`;
const ignore = () => {};

function withParticipants(session: GroupSession, participants: Record<string, string>): GroupSession {
  return { ...session, participants, participantCount: Object.keys(participants).length };
}

export function createFrameDispatcher(deps: FrameDispatcherDeps): FrameDispatcher {
  // An emit that fails, at once or later, costs only that event.
  const emitTo = (label: string, event: string, payload: unknown) => {
    try {
      void Promise.resolve(deps.emitTo(label, event, payload)).catch(ignore);
    } catch {
      // Ignored: the frame's other steps go on.
    }
  };
  const emitAll = (event: string, payload: unknown) => {
    try {
      void Promise.resolve(deps.emit(event, payload)).catch(ignore);
    } catch {
      // Ignored as above.
    }
  };
  // Started at once, never awaited; its failure, even a synchronous one, costs only that work.
  const background = (work: () => Promise<unknown>) => {
    try {
      void work().catch(ignore);
    } catch {
      // Ignored as above.
    }
  };

  const notify = createIntervalLimiter<UiSoundKind | "attention">(
    (what) => (what === "attention" ? deps.requestAttention() : deps.playSound(what)),
    NOTIFY_INTERVAL_MS,
  );
  const chime = () => {
    void notify("new_message");
    void notify("attention");
  };

  // Membership frames come in bursts; the list they ask for is fetched as the lists are refreshed:
  // one fetch running and at most one queued behind it, each replacing the list.
  const relist = createRefreshScheduler(async () => {
    const sessions = await deps.listGroupSessions();
    deps.updateGroupSessions(() => sessions);
  });
  const relistGroups = relist.schedule;

  const changeSession = (sessionId: string, change: (session: GroupSession) => GroupSession) =>
    deps.updateGroupSessions((sessions) => sessions.map((session) => (session.id === sessionId ? change(session) : session)));

  const announceParticipants = (sessionId: string, participants: FrameParticipant[]) => {
    for (const { userId, name, status, role } of participants) {
      emitTo(groupLabel(sessionId), WINDOW_EVENTS.GROUP_PARTICIPANT_STATE, { sessionId, userId, name, status, role, ts: Date.now() });
    }
  };

  const acknowledge = (socket: WebSocket, msgId: string) => {
    try {
      if (sendFrame(socket, msgAckFrame(msgId))) console.log("[Desktop] Sent ACK for message ", msgId);
    } catch (error) {
      console.log("[Desktop] Failed to send ACK:", error);
    }
  };

  function handle(frame: InboundFrame, socket: WebSocket): void {
    switch (frame.type) {
      case FRAME.STATE_SYNC:
        if (frame.unread) deps.replaceUnreadCounts(frame.unread);
        if (frame.groupUnread) deps.replaceGroupUnreadCounts(frame.groupUnread);
        return;

      case FRAME.PRESENCE_UPDATE: {
        const { userId, state, note, nowPlaying, avatarVersion, device, transitionToOnline } = frame;
        console.log(`[Desktop] Received presence update: user=${userId} state=${state}`);
        deps.setPresenceEntry(userId, { state, note, nowPlaying, avatarVersion, device });
        emitAll(WINDOW_EVENTS.PRESENCE_UPDATE, { userId, state, note, nowPlaying, avatarVersion, transitionToOnline });
        return;
      }

      case FRAME.MSG_RECV: {
        const { fromUserId, body, msgId, attachments } = frame;
        const ts = frameTimeMs(frame.tsUnix);
        console.log("[MainWindow] MSG_RECV from ", fromUserId, "msgId:", msgId);
        emitTo(chatLabel(fromUserId), WINDOW_EVENTS.CHAT_RECV, { fromUserId, body, ts, msgId, attachments });
        const entryId = msgId || receivedMessageId(fromUserId, ts);
        void deps.history.appendHistory(fromUserId, { id: entryId, dir: "in", body, ts, attachments }).catch(ignore);
        if (attachments.length > 0) {
          background(async () => {
            const cached: Attachment[] = [];
            for (const attachment of attachments) {
              const localPath = await deps.cacheAttachment(attachment);
              cached.push(localPath ? { ...attachment, localPath } : { ...attachment });
            }
            void deps.history.updateHistoryMessageAttachments(fromUserId, entryId, cached, ts).catch(ignore);
            emitTo(chatLabel(fromUserId), WINDOW_EVENTS.ATTACHMENT_CACHED, { buddyUserId: fromUserId, msgId: entryId, attachments: cached });
          });
        }
        deps.incrementUnread(fromUserId);
        deps.updateSettings((current) => withReceivedMessage(current, fromUserId, body, ts));
        deps.saveSettingsSoon();
        if (msgId) acknowledge(socket, msgId);
        chime();
        return;
      }

      case FRAME.TYPING_UPDATE:
        emitTo(chatLabel(frame.fromUserId), WINDOW_EVENTS.TYPING_UPDATE, { fromUserId: frame.fromUserId, isTyping: frame.isTyping });
        return;

      case FRAME.NUDGE_RECV:
        if (frame.fromUserId !== 0) emitTo(chatLabel(frame.fromUserId), WINDOW_EVENTS.NUDGE_RECV, { fromUserId: frame.fromUserId });
        else emitAll(WINDOW_EVENTS.NUDGE_RECV, {});
        void notify("attention");
        void notify("nudge");
        return;

      case FRAME.BUDDY_ADDED:
        deps.scheduleRefresh();
        return;

      case FRAME.GROUP_INVITE:
        deps.joinGroupSession(frame.sessionId);
        return;

      case FRAME.GROUP_SESSION_CREATED:
        if (!frame.reused) {
          deps.recordRecentGroup(frame.participants.map((p) => ({ userId: Number(p.userId), name: textField(p.name) })));
        }
        relistGroups();
        announceParticipants(frame.sessionId, frame.participants);
        return;

      case FRAME.GROUP_SESSION_JOINED:
        relistGroups();
        announceParticipants(frame.sessionId, frame.participants);
        return;

      case FRAME.GROUP_MSG_RECV: {
        const { sessionId, msgId, fromUserId, fromName, body } = frame;
        const ts = frameTimeMs(frame.tsUnix);
        void deps.history.appendGroupHistory(sessionId, { id: msgId, fromUserId, fromName, body, ts }).catch(ignore);
        const own = deps.getOwnUserId();
        if (own !== 0 && fromUserId === own) deps.onOwnGroupMessage?.(sessionId, { id: msgId, fromUserId, body, ts });
        if (own === 0 || fromUserId !== own) {
          background(async () => {
            const focused = await deps.isWindowFocused(groupLabel(sessionId)).catch(() => false);
            if (!focused) deps.incrementGroupUnread(sessionId);
          });
        }
        emitTo(groupLabel(sessionId), WINDOW_EVENTS.GROUP_MESSAGE, { sessionId, msgId, fromUserId, fromName, body, ts });
        chime();
        return;
      }

      case FRAME.GROUP_PARTICIPANT_JOINED: {
        const { sessionId, userId, name } = frame;
        const ts = frameTimeMs(frame.tsUnix);
        void deps.history
          .appendGroupHistory(sessionId, {
            id: joinedLineId(userId, ts),
            fromUserId: userId,
            fromName: name,
            body: "",
            ts,
            system: { kind: "joined", userName: name },
          })
          .catch(ignore);
        changeSession(sessionId, (session) => {
          const known = session.participants?.[String(userId)];
          return withParticipants(session, { ...session.participants, [String(userId)]: name || known || String(userId) });
        });
        emitTo(groupLabel(sessionId), WINDOW_EVENTS.GROUP_PARTICIPANT_JOINED, { sessionId, userId, name, ts });
        relistGroups();
        return;
      }

      case FRAME.GROUP_PARTICIPANT_LEFT: {
        const { sessionId, userId, name, reason } = frame;
        const ts = frameTimeMs(frame.tsUnix);
        void deps.history
          .appendGroupHistory(sessionId, {
            id: leftLineId(userId, ts),
            fromUserId: userId,
            fromName: name,
            body: "",
            ts,
            system: { kind: "left", userName: name, reason },
          })
          .catch(ignore);
        // Only a real leave changes the members; a participant who went offline stays in the group.
        if (reason === "left") {
          if (userId === deps.getOwnUserId()) deps.closeGroupWindow(sessionId);
          changeSession(sessionId, (session) => {
            const { [String(userId)]: _gone, ...rest } = session.participants ?? {};
            return withParticipants(session, rest);
          });
        }
        emitTo(groupLabel(sessionId), WINDOW_EVENTS.GROUP_PARTICIPANT_LEFT, { sessionId, userId, name, reason, ts });
        relistGroups();
        return;
      }

      case FRAME.GROUP_SESSION_RENAMED: {
        const { sessionId, name, renamedByName } = frame;
        const ts = frameTimeMs(frame.tsUnix);
        void deps.history
          .appendGroupHistory(sessionId, {
            id: renamedLineId(ts),
            fromUserId: 0,
            fromName: "",
            body: "",
            ts,
            system: { kind: "renamed", userName: renamedByName, newName: name },
          })
          .catch(ignore);
        changeSession(sessionId, (session) => ({ ...session, name }));
        emitTo(groupLabel(sessionId), WINDOW_EVENTS.GROUP_RENAMED, { sessionId, name, renamedByName, ts });
        return;
      }
    }
  }

  const dispatch = (event: MessageEvent, socket: WebSocket) => {
    try {
      const frame = parseFrame(event.data);
      if (frame) handle(frame, socket);
    } catch {
      // A frame that fails ends here; the next one is handled as usual.
    }
  };
  return Object.assign(dispatch, { cancel: relist.cancel });
}
