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
} from "./groupMessages";
import { addOwnSends, confirmOwnSend, markOwnSendFailed, ownSendLine, rowForEcho } from "./ownSends";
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
const HISTORY_LIMIT = 300;

const errorMessage = (e: unknown) => (e instanceof Error ? e.message : "");
const pageHasAttention = () => document.visibilityState === "visible" && document.hasFocus();

export function GroupChatWindow() {
  const { t } = useTranslation();
  const [sessionId] = useState(() => getQueryParam("sessionId"));
  const [initialName] = useState(() => getQueryParam("name") || "Group Chat");
  const [groupName, setGroupName] = useState(initialName);
  const [renameInput, setRenameInput] = useState(initialName);
  const [isAuthed] = useState(() => Boolean(getToken()));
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
  // What each of the user's sends not yet confirmed held, by client id: a failure gives it back to the
  // composer, and the server's copy takes it out again unless the user changed it.
  const ownSends = useRef(new Map<string, { typed: string; failure?: string }>());
  const myNameRef = useRef("");
  const messagesRef = useRef<GroupChatMessage[]>([]);
  messagesRef.current = messages;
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

  // The server holds the send: a failure shown for it and the text given back for it are taken back.
  const takeBackFailure = useCallback(
    (clientMsgId: string) => {
      const given = ownSends.current.get(clientMsgId);
      ownSends.current.delete(clientMsgId);
      if (!given?.failure) return;
      setErrorText((shown) => (shown === given.failure ? null : shown));
      if (textRef.current === given.typed) setText("");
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
        myNameRef.current = textOf(me?.displayName);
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
          // A batch after the socket opened again: "not connected" is no longer true.
          const notConnected = translate.current("errors.notConnected");
          setErrorText((shown) => (shown === notConnected ? null : shown));
          // The main window has settled the user's sends this batch holds before it came.
          setMessages((list) => mergeGroupHistory(list, p.messages, now));
        },
      ],
      [
        WINDOW_EVENTS.GROUP_MESSAGE,
        (p) => {
          if (!ours(p)) return;
          const message = messageFromPayload(p, Date.now());
          // The echo of the user's own send takes its row's place; the main window confirms the same send.
          const row = message.fromUserId === myUserIdRef.current ? rowForEcho(messagesRef.current, message) : null;
          if (row) {
            takeBackFailure(row);
            messagesRef.current = confirmOwnSend(messagesRef.current, row, message);
            setMessages(messagesRef.current);
          } else setMessages((list) => addGroupMessage(list, message));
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
          const failure = error === GROUP_SEND_NOT_CONNECTED ? translate.current("errors.notConnected") : error;
          setErrorText(failure);
          const clientMsgId = textOf(p.clientMsgId);
          setMessages((list) => markOwnSendFailed(list, clientMsgId));
          const given = ownSends.current.get(clientMsgId);
          if (!given) return;
          // Kept: the send may yet turn out to be at the server, which then takes the text back out.
          ownSends.current.set(clientMsgId, { ...given, failure });
          if (textRef.current === "") setText(given.typed);
        },
      ],
      [
        WINDOW_EVENTS.GROUP_SENT,
        (p) => {
          if (!ours(p)) return;
          const clientMsgId = textOf(p.clientMsgId);
          takeBackFailure(clientMsgId);
          const copy = messageFromPayload(p, Date.now());
          setMessages((list) => confirmOwnSend(list, clientMsgId, copy));
        },
      ],
      [
        WINDOW_EVENTS.GROUP_PENDING,
        (p) => {
          if (!ours(p)) return;
          const me = myUserIdRef.current;
          const sends = (Array.isArray(p.sends) ? p.sends : []).map(asObject);
          const lines = sends.flatMap((send) => {
            const id = textOf(send.clientMsgId);
            const body = textOf(send.body);
            if (id === "" || body === "") return [];
            const state = textOf(send.state) === "sending" ? "sending" : "failed";
            ownSends.current.set(id, { typed: body, ...(state === "failed" ? { failure: translate.current("chat.sendFailed") } : {}) });
            return [ownSendLine(id, me, myNameRef.current, body, numberOf(send.ts) || Date.now(), state)];
          });
          setMessages((list) => addOwnSends(list, lines));
          const failed = lines.filter((l) => l.failed).at(-1);
          if (failed && textRef.current === "") {
            setText(failed.body);
            setErrorText(translate.current("chat.sendFailed"));
          }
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
  }, [sessionId, updateParticipants, textRef, translate, takeBackFailure]);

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
      // The session has ended: the text stays for when the user is signed in again.
      setErrorText(t("chat.notLoggedIn"));
      return;
    }
    setSendingBoth(true);
    const clientMsgId = newClientMsgId();
    ownSends.current.set(clientMsgId, { typed });
    // The main window keeps the send from here on: it waits visibly until the server's copy comes.
    const sent = emit(WINDOW_EVENTS.GROUP_SEND, { sessionId, body, clientMsgId });
    setMessages((list) => addOwnSends(list, [ownSendLine(clientMsgId, myUserIdRef.current, myNameRef.current, body, Date.now(), "sending")]));
    setText("");
    try {
      await sent;
    } catch (e) {
      console.error(`${LOG} Send error:`, e);
      ownSends.current.delete(clientMsgId);
      setMessages((list) => list.filter((m) => m.id !== clientMsgId));
      setErrorText(errorMessage(e) || t("chat.sendFailed"));
      setText(typed);
    } finally {
      setSendingBoth(false);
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
