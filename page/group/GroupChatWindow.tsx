import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { emit, listen, type EventCallback, type UnlistenFn } from "@velmo/event";
import { installAudioUnlock, playUiSound } from "../desktop";
import { getMe, getToken } from "../shared";
import { GROUP_SEND_NOT_CONNECTED, WINDOW_EVENTS } from "../shared/windowEvents";
import { useLatest } from "../shared/hooks/useLatest";
import { closeSelf } from "./closeSelf";
import { GroupChatHeader } from "./GroupChatHeader";
import { GroupComposer } from "./GroupComposer";
import {
  addGroupMessage,
  addOnlineLine,
  addRenamedLine,
  isCopyOf,
  joinedLine,
  leftLine,
  markParticipantActive,
  mergeGroupHistory,
  messageFromPayload,
  removeParticipant,
  renamedLine,
  tsOr,
  upsertParticipant,
  type GroupChatMessage,
  type LateSend,
} from "./groupMessages";
import { GroupMessageList } from "./GroupMessageList";
import {
  PUMPKIN,
  asObject,
  eventPayload,
  galleryLayout,
  getQueryParam,
  newClientMsgId,
  numberOf,
  sortGalleryParticipants,
  textOf,
  type GroupParticipant,
  type PresenceEntry,
} from "./groupUtil";
import { canSendNow, groupTitle, isTtaName } from "./groupView";
import { goToLogin } from "./goToLogin";
import { ParticipantPanel } from "./ParticipantPanel";
import { ParticipantStrip } from "./ParticipantStrip";
import { RenameGroupDialog } from "./RenameGroupDialog";
import { tr } from "./translate";
import { useGroupAvatars } from "./useGroupAvatars";
import { markGroupRead, useGroupReadMarking } from "./useGroupReadMarking";

const LOG = "[GroupChatWindow]";
/** How long a send waits for the server's echo before the composer works again. */
export const ECHO_WAIT_MS = 3000;
const HISTORY_LIMIT = 300;

const errorMessage = (e: unknown) => (e instanceof Error ? e.message : "");
const pageHasAttention = () => document.visibilityState === "visible" && document.hasFocus();

export function GroupChatWindow() {
  const { t } = useTranslation();
  const [sessionId] = useState(() => getQueryParam("sessionId"));
  const [initialName] = useState(() => getQueryParam("name") || "Group Chat");
  const [groupName, setGroupName] = useState(initialName);
  const [renameInput, setRenameInput] = useState(initialName);
  const [isAuthed, setIsAuthed] = useState(() => Boolean(getToken()));
  const [messages, setMessages] = useState<GroupChatMessage[]>([]);
  const [participants, setParticipants] = useState<GroupParticipant[]>([]);
  const [presenceMap, setPresenceMap] = useState<Record<number, PresenceEntry>>({});
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [showParticipants, setShowParticipants] = useState(false);
  const [showMoreMenu, setShowMoreMenu] = useState(false);
  const [renameOpen, setRenameOpen] = useState(false);

  // The user's own id (0 while unknown) and a mirror of the participants, read by event handlers and
  // updated at once, so that a later event in the same tick already sees the change.
  const myUserIdRef = useRef(0);
  const participantsRef = useRef<GroupParticipant[]>([]);
  const sendingRef = useRef(false);
  // The send whose echo is awaited (0: none), so that a send's timer cannot end a later send's wait.
  const awaitedSend = useRef(0);
  const sendCount = useRef(0);
  const echoTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  // The last send whose echo did not come in time: its late echo takes the failure back.
  const unconfirmed = useRef<(LateSend & { typed: string; failure: string }) | null>(null);
  // The send awaited now, so that its refusal gives its text back.
  const awaitedText = useRef<{ clientMsgId: string; typed: string } | null>(null);
  const textRef = useLatest(text);
  const translate = useLatest(t);
  const textareaRef = useRef<HTMLTextAreaElement>(null);

  const updateParticipants = useCallback((update: (list: GroupParticipant[]) => GroupParticipant[]) => {
    const next = update(participantsRef.current);
    if (next === participantsRef.current) return;
    participantsRef.current = next;
    setParticipants(next);
  }, []);

  const setSendingBoth = useCallback((value: boolean) => {
    sendingRef.current = value;
    setSending(value);
  }, []);

  const endSending = useCallback(() => {
    awaitedSend.current = 0;
    setSendingBoth(false);
  }, [setSendingBoth]);

  // The server holds the late send after all: its failure and the text given back are taken back.
  const takeBackFailure = useCallback(
    (late: NonNullable<typeof unconfirmed.current>) => {
      unconfirmed.current = null;
      setErrorText((shown) => (shown === late.failure ? null : shown));
      if (textRef.current === late.typed) setText("");
    },
    [textRef],
  );

  useGroupReadMarking(sessionId);

  useEffect(() => {
    installAudioUnlock();
    let gone = false;
    getMe()
      .then((me) => {
        if (gone) return;
        myUserIdRef.current = numberOf(me?.userId);
      })
      .catch(() => {
        // Unknown: every message then counts as somebody else's.
      });
    return () => {
      gone = true;
    };
  }, []);

  // The listeners, then the handshake: the main window pushes its initial data as soon as it hears
  // "group:window-ready", and anything sent to this window before its listeners exist is lost.
  useEffect(() => {
    let disposed = false;
    const unlistens: UnlistenFn[] = [];
    let handshake: ReturnType<typeof setTimeout> | undefined;
    const ours = (p: Record<string, unknown>) => textOf(p.sessionId) === sessionId;

    const handlers: [string, (p: Record<string, unknown>) => void][] = [
      [
        WINDOW_EVENTS.GROUP_HISTORY,
        (p) => {
          if (!ours(p)) return;
          const now = Date.now();
          const late = unconfirmed.current;
          const entries = (Array.isArray(p.messages) ? p.messages : []).map(asObject);
          const copy = (e: Record<string, unknown>) =>
            isCopyOf(late!, { fromUserId: numberOf(e.fromUserId), body: textOf(e.body), ts: numberOf(e.ts) }, myUserIdRef.current);
          if (late && entries.some(copy)) takeBackFailure(late);
          setMessages((list) => mergeGroupHistory(list, p.messages, now));
        },
      ],
      [
        WINDOW_EVENTS.GROUP_MESSAGE,
        (p) => {
          if (!ours(p)) return;
          const message = messageFromPayload(p, Date.now());
          endSending();
          const late = unconfirmed.current;
          if (late && isCopyOf(late, message, myUserIdRef.current)) takeBackFailure(late);
          setMessages((list) => addGroupMessage(list, message));
          const me = myUserIdRef.current;
          const fromOther = message.fromUserId === 0 || me === 0 || message.fromUserId !== me;
          if (fromOther && sessionId && pageHasAttention()) markGroupRead(sessionId);
          playUiSound("new_message").catch(() => {});
        },
      ],
      [
        WINDOW_EVENTS.GROUP_PARTICIPANT_STATE,
        (p) => {
          if (!ours(p)) return;
          const next: GroupParticipant = {
            id: numberOf(p.userId),
            name: textOf(p.name),
            status: textOf(p.status) || "active",
            role: textOf(p.role) || "member",
          };
          updateParticipants((list) => upsertParticipant(list, next));
        },
      ],
      [
        WINDOW_EVENTS.GROUP_PARTICIPANT_JOINED,
        (p) => {
          if (!ours(p)) return;
          const userId = numberOf(p.userId);
          updateParticipants((list) => markParticipantActive(list, userId));
          const line = joinedLine(userId, textOf(p.name), tsOr(p.ts, Date.now()));
          setMessages((list) => [...list, line]);
        },
      ],
      [
        WINDOW_EVENTS.GROUP_PARTICIPANT_LEFT,
        (p) => {
          if (!ours(p)) return;
          const userId = numberOf(p.userId);
          const reason = p.reason === undefined || p.reason === null ? undefined : textOf(p.reason);
          const disconnected = reason === "disconnected";
          if (userId > 0 && userId === myUserIdRef.current && !disconnected) void closeSelf();
          if (!disconnected) updateParticipants((list) => removeParticipant(list, userId));
          const line = leftLine(userId, textOf(p.name), reason, tsOr(p.ts, Date.now()));
          setMessages((list) => [...list, line]);
        },
      ],
      [
        WINDOW_EVENTS.GROUP_RENAMED,
        (p) => {
          if (!ours(p)) return;
          const name = textOf(p.name);
          setGroupName(name);
          setRenameInput(name);
          const line = renamedLine(textOf(p.renamedByName), name, tsOr(p.ts, Date.now()));
          setMessages((list) => addRenamedLine(list, line));
        },
      ],
      [
        WINDOW_EVENTS.PRESENCE_UPDATE,
        (p) => {
          const userId = numberOf(p.userId);
          if (userId === 0) return;
          if (p.transitionToOnline === true) {
            const people = participantsRef.current;
            const now = Date.now();
            setMessages((list) => addOnlineLine(list, people, userId, now));
          }
          const entry: PresenceEntry = { state: textOf(p.state) || "offline", avatarVersion: numberOf(p.avatarVersion) };
          setPresenceMap((map) => ({ ...map, [userId]: entry }));
        },
      ],
      [
        WINDOW_EVENTS.GROUP_SEND_FAILED,
        (p) => {
          const error = textOf(p.error) || "Failed to send message";
          console.error(`${LOG} group:send-failed:`, error);
          setErrorText(error === GROUP_SEND_NOT_CONNECTED ? translate.current("errors.notConnected") : error);
          const refused = awaitedText.current;
          if (refused && refused.clientMsgId === textOf(p.clientMsgId)) {
            awaitedText.current = null;
            if (textRef.current === "") setText(refused.typed);
          }
          endSending();
        },
      ],
    ];

    const registrations = handlers.map(([name, handle]) => {
      const callback: EventCallback<unknown> = (event) => {
        if (!disposed) handle(eventPayload(event));
      };
      return listen(name, callback);
    });

    void Promise.allSettled(registrations).then((results) => {
      results.forEach((result, i) => {
        if (result.status === "fulfilled") {
          if (disposed) result.value();
          else unlistens.push(result.value);
        } else {
          console.error(`${LOG} Failed to listen for ${handlers[i][0]}:`, result.reason);
        }
      });
      if (disposed || !sessionId) return;
      emit(WINDOW_EVENTS.GROUP_WINDOW_READY, { sessionId }).catch(() => {});
      handshake = setTimeout(() => {
        emit(WINDOW_EVENTS.GROUP_JOIN, { sessionId }).catch(() => {});
        emit(WINDOW_EVENTS.REQUEST_GROUP_HISTORY, { sessionId, limit: HISTORY_LIMIT }).catch(() => {});
      }, 0);
    });

    return () => {
      disposed = true;
      clearTimeout(handshake);
      for (const unlisten of unlistens) unlisten();
    };
  }, [sessionId, endSending, updateParticipants, textRef, translate, takeBackFailure]);

  useEffect(() => {
    const timers = echoTimers.current;
    return () => {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
  }, []);

  const isTta = isTtaName(groupName);
  const canSend = canSendNow(isAuthed, sending, text, isTta);
  const title = useMemo(() => groupTitle(participants, groupName, initialName), [participants, groupName, initialName]);
  const galleryParticipants = useMemo(() => sortGalleryParticipants(participants), [participants]);
  const participantAvatarSrcs = useGroupAvatars(galleryParticipants, presenceMap);

  const sendGroupMessage = async () => {
    setErrorText(null);
    const typed = text.trim();
    const body = typed === "" && isTta ? PUMPKIN : typed;
    if (body === "" || sendingRef.current) return;
    if (!getToken()) {
      setIsAuthed(false);
      return;
    }
    setSendingBoth(true);
    // The same text again after a late echo: the main window first asks the server whether it holds it.
    const earlier = unconfirmed.current?.body === body ? unconfirmed.current.sentAt : 0;
    unconfirmed.current = null;
    const sentAt = Date.now();
    const sendId = ++sendCount.current;
    awaitedSend.current = sendId;
    const timer = setTimeout(() => {
      echoTimers.current.delete(timer);
      if (awaitedSend.current !== sendId) return;
      console.warn(`${LOG} No echo received within 3s, message may have failed`);
      const failure = t("chat.sendFailed");
      unconfirmed.current = { body, sentAt, typed, failure };
      setErrorText(failure);
      if (textRef.current === "") setText(typed);
      endSending();
    }, ECHO_WAIT_MS);
    echoTimers.current.add(timer);

    const clientMsgId = newClientMsgId();
    awaitedText.current = { clientMsgId, typed };
    const sent = emit(WINDOW_EVENTS.GROUP_SEND, { sessionId, body, clientMsgId, ...(earlier ? { sentBefore: earlier } : {}) });
    setText("");
    try {
      await sent;
    } catch (e) {
      console.error(`${LOG} Send error:`, e);
      setErrorText(errorMessage(e) || t("chat.sendFailed"));
      setText(typed);
      if (awaitedSend.current === sendId) endSending();
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey) return;
    e.preventDefault();
    if (canSend) void sendGroupMessage();
  };

  const renameGroup = async () => {
    const name = renameInput.trim();
    if (name === "" || name === groupName) {
      setRenameOpen(false);
      return;
    }
    try {
      await emit(WINDOW_EVENTS.GROUP_RENAME, { sessionId, name });
      setRenameOpen(false);
    } catch (e) {
      console.error("Failed to rename:", e);
    }
  };

  const requestLeaveGroup = async () => {
    try {
      await emit(WINDOW_EVENTS.GROUP_LEAVE, { sessionId });
    } catch (e) {
      console.error(`${LOG} Leave error:`, e);
      setErrorText(errorMessage(e) || "Failed to leave group");
    }
  };

  if (!isAuthed) {
    return (
      <div style={{ height: "100vh", display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 12, background: "#f0f4ff" }}>
        <h1 style={{ fontSize: 18, margin: 0 }}>{t("chat.notLoggedIn")}</h1>
        <button type="button" onClick={goToLogin} style={{ padding: "6px 16px", borderRadius: 8, border: "1px solid #cfd8ea", background: "#fff" }}>
          {t("actions.login")}
        </button>
      </div>
    );
  }

  return (
    <div style={{ height: "100vh", display: "flex", flexDirection: "column", background: "#f0f4ff", overflow: "hidden" }}>
      <GroupChatHeader
        participants={participants}
        galleryParticipants={galleryParticipants}
        galleryLayout={galleryLayout(galleryParticipants.length)}
        participantAvatarSrcs={participantAvatarSrcs}
        groupTitleRaw={title.raw}
        groupTitleShort={title.short}
        showMoreMenu={showMoreMenu}
        setShowMoreMenu={setShowMoreMenu}
        showParticipants={showParticipants}
        toggleParticipants={() => setShowParticipants((shown) => !shown)}
        onRename={() => setRenameOpen(true)}
        onLeave={() => void requestLeaveGroup()}
      />
      <ParticipantStrip participants={participants} presenceMap={presenceMap} />
      <div style={{ flex: 1, minHeight: 0, display: "flex" }}>
        <GroupMessageList messages={messages} />
        {showParticipants && <ParticipantPanel participants={participants} presenceMap={presenceMap} />}
      </div>
      {errorText && (
        <div role="alert" style={{ color: "crimson", fontSize: 12, padding: "0 12px" }}>
          {errorText}
        </div>
      )}
      <GroupComposer
        text={text}
        setText={setText}
        textareaRef={textareaRef}
        placeholder={tr(t, "chat.typePlaceholder", "Type a message...")}
        onKeyDown={onKeyDown}
        onSend={() => void sendGroupMessage()}
        canSend={canSend}
        sendButtonLabel={isTta ? PUMPKIN : tr(t, "chat.send", "Send")}
        isTta={isTta}
      />
      <RenameGroupDialog
        open={renameOpen}
        newName={renameInput}
        currentName={groupName}
        setNewName={setRenameInput}
        onCancel={() => setRenameOpen(false)}
        onSubmit={() => void renameGroup()}
      />
    </div>
  );
}
