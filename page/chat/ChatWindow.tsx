import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { emit, listen, type Event, type UnlistenFn } from "@velmo/event";
import { getCurrentWindow } from "@velmo/window";
import { installAudioUnlock, playUiSound } from "../desktop";
import {
  ImagePreviewModal,
  clearToken,
  fetchUserAvatar,
  getToken,
  normalizeLanguage,
  toUserErrorMessage,
  uploadAttachment,
  useRemoteTyping,
  type Attachment,
  type ImagePreview,
  type PresenceState,
} from "../shared";
import { useLatest } from "../shared/hooks/useLatest";
import { markAfterPaint, PAINT_MARKS } from "../shared/paintMark";
import { SHOWN_LIMIT, shownText } from "../shared/shownText";
import { WINDOW_EVENTS as E, type WindowEventName } from "../shared/windowEvents";
import { ChatComposer } from "./ChatComposer";
import { ChatHeader } from "./ChatHeader";
import { cachedLines, historyLines, nudgeLine, pendingLines, receivedLine } from "./chatLines";
import { ChatMessageList } from "./ChatMessageList";
import {
  confirmSent,
  getQueryParam,
  isLocalLine,
  isWindowActive,
  markSendFailed,
  mergeMessages,
  newClientMsgId,
  sortByTime,
  type ChatMessage,
} from "./chatModel";
import { startOfTodayTs } from "./chatTime";
import { downloadImageAttachment, missingImageIds } from "./imageDownloads";
import { LinkifiedText } from "./LinkifiedText";
import { eventPayload, num, readAttachments, text } from "./payload";
import { createTypingSignal } from "./typingSignal";
import { windowLocation } from "./windowLocation";
import "./chat.css";

const TOKEN_CHECK_MS = 1500;
const ACTIVITY_MIN_GAP_MS = 1500;
const PRESENCE_REQUEST_MS = 10_000;
const SHAKE_MS = 600;
const TOAST_MS = 2000;
const REMOTE_TYPING_MS = 7000;
const ACTIVITY_EVENTS = ["mousemove", "keydown", "mousedown", "touchstart"] as const;

/** What the window listens to once it knows its buddy, registered one after another in this order. */
const CONVERSATION_EVENTS = [
  E.CACHED_MESSAGES,
  E.CHAT_HISTORY,
  E.CHAT_RECV,
  E.CHAT_SENT,
  E.CHAT_PENDING,
  E.ATTACHMENT_CACHED,
  E.PRESENCE_UPDATE,
  E.TYPING_UPDATE,
  E.NUDGE_RECV,
  E.CHAT_ERROR,
] as const;

/** To every window; a failed emit costs only this one signal. */
const NO_FILES: File[] = [];
/** The error lines that say the server could not be reached. */
const connectionSentences = (t: (key: string) => string) => [t("errors.network"), t("errors.timeout"), t("errors.serverProblems")];
const sameFiles = (a: readonly File[], b: readonly File[]) => a === b || (a.length === 0 && b.length === 0);

function send(event: WindowEventName, payload?: Record<string, unknown>): void {
  emit(event, payload).catch(() => {});
}

interface Params {
  buddyImId: string;
  buddyName: string;
  buddyUserId: number;
  myName: string;
}

function readParams(): Params {
  const uid = Number.parseInt(getQueryParam("uid"), 10);
  return {
    buddyImId: getQueryParam("buddy"),
    buddyName: getQueryParam("name"),
    buddyUserId: Number.isFinite(uid) && uid > 0 ? uid : 0,
    myName: getQueryParam("myName"),
  };
}

const BANNER_COLOURS: Record<string, { border: string; background: string }> = {
  offline: { border: "#ffb3b3", background: "#ffecec" },
  away: { border: "#ffd27a", background: "#fff7e0" },
  busy: { border: "#ffd27a", background: "#fff7e0" },
};

/** The root of "/chat": one conversation with one buddy, fed by the main window through events. */
export function ChatWindow() {
  const { t, i18n } = useTranslation();
  const [params] = useState(readParams);
  const { buddyUserId: buddy, buddyName, myName } = params;
  // A window that starts without a session leaves for the main route and starts nothing else.
  const [startedSignedIn] = useState(() => Boolean(getToken()));

  const [draft, setDraft] = useState("");
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [shaking, setShaking] = useState(false);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [hasMoreOlder, setHasMoreOlder] = useState(false);
  const [isAuthed, setIsAuthed] = useState(startedSignedIn);
  const [pendingFiles, setPendingFiles] = useState<File[]>([]);
  const [sending, setSending] = useState(false);
  const [attachmentUrls, setAttachmentUrls] = useState<Record<string, string>>({});
  const [presence, setPresence] = useState({ state: "online", note: "", nowPlaying: "", avatarVersion: 0 });
  const [avatarUrl, setAvatarUrl] = useState("");
  const [toast, setToast] = useState<string | null>(null);
  const [preview, setPreview] = useState<ImagePreview | null>(null);
  const { isTyping: theirTyping, noteTyping, reset: resetTheirTyping } = useRemoteTyping(REMOTE_TYPING_MS);

  const listRef = useRef<HTMLDivElement>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const messagesRef = useRef(messages);
  messagesRef.current = messages;
  const draftRef = useLatest(draft);
  const pendingFilesRef = useLatest(pendingFiles);
  // What each send not yet confirmed held, by its client id: a failed one gives it back to the composer,
  // and takes it back when it turns out sent. Whether a send is confirmed is the main window's to say.
  const unconfirmedSends = useRef(new Map<string, { body: string; files: File[] }>());
  const cachedAnswerReceived = useRef(false);
  // "chat:read" only after the window's history requests: the main window holds a read back until the
  // catch-up that the requests start has put its messages here.
  const historyRequested = useRef(false);
  const firstHistoryPage = useRef<"waiting" | "rendering" | "marked">("waiting");
  const sendingRef = useRef(false);
  const shakingRef = useRef(false);
  const loadingOlderRef = useRef(false);
  const lastActivity = useRef<number | null>(null);
  const shakeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const toastTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const imageUrls = useRef(new Map<string, string>());
  const downloads = useRef(new Map<string, Promise<string | null>>());
  const avatarRef = useRef("");
  const ended = useRef(false);
  const nameForLines = shownText(buddyName || t("chat.buddyFallback"), SHOWN_LIMIT.name);
  const nameRef = useRef(nameForLines);
  nameRef.current = nameForLines;
  const translate = useRef(t);
  translate.current = t;

  const typing = useMemo(
    () =>
      createTypingSignal((isTyping) => {
        if (buddy) send(E.CHAT_TYPING, { toUserId: buddy, isTyping });
      }),
    [buddy],
  );

  const activitySignal = useCallback(() => {
    const now = Date.now();
    if (lastActivity.current !== null && now - lastActivity.current < ACTIVITY_MIN_GAP_MS) return;
    lastActivity.current = now;
    send(E.USER_ACTIVE, { ts: now });
  }, []);

  const readCheck = useCallback(() => {
    if (!isWindowActive()) return;
    if (historyRequested.current) send(E.CHAT_READ, { buddyUserId: buddy });
    send(E.PRESENCE_REQUEST, { buddyUserId: buddy });
    activitySignal();
  }, [buddy, activitySignal]);

  const showToast = useCallback((message: string) => {
    setToast(message);
    clearTimeout(toastTimer.current);
    toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);

  const shake = useCallback(() => {
    shakingRef.current = true;
    setShaking(true);
    clearTimeout(shakeTimer.current);
    shakeTimer.current = setTimeout(() => {
      shakingRef.current = false;
      setShaking(false);
    }, SHAKE_MS);
  }, []);

  const appendLine = useCallback((line: ChatMessage) => setMessages((current) => sortByTime([...current, line])), []);

  // Sounds may play after the user's first gesture.
  useEffect(() => installAudioUnlock(), []);

  // The shell's focus event for this window clears the main window's taskbar attention.
  useEffect(() => {
    let registration: Promise<UnlistenFn>;
    try {
      registration = getCurrentWindow().onFocusChanged((event) => {
        if (event.payload === true) send(E.ACTIVITY_CLEAR);
      });
    } catch {
      return; // Not inside the shell: nothing to clear.
    }
    return untilCleanup(registration);
  }, []);

  // No session: go to the main route; otherwise follow the stored token in both directions.
  useEffect(() => {
    if (!startedSignedIn) {
      clearToken();
      windowLocation.replace("/");
      return;
    }
    const timer = setInterval(() => setIsAuthed(Boolean(getToken())), TOKEN_CHECK_MS);
    return () => clearInterval(timer);
  }, [startedSignedIn]);

  // The interface language follows the main window's.
  useEffect(() => {
    if (!startedSignedIn) return;
    return untilCleanup(
      listen(E.I18N_CHANGED, (event) => void i18n.changeLanguage(normalizeLanguage(text(eventPayload(event).lang)))),
    );
  }, [startedSignedIn, i18n]);

  // Read checks, activity and the repeated presence request.
  useEffect(() => {
    if (!buddy || !startedSignedIn) return;
    readCheck();
    const onVisibility = () => {
      if (document.visibilityState === "visible") readCheck();
      else typing.stop();
    };
    const onBlur = () => typing.stop();
    window.addEventListener("focus", readCheck);
    window.addEventListener("blur", onBlur);
    document.addEventListener("visibilitychange", onVisibility);
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, activitySignal, { passive: true });
    const presenceTimer = setInterval(() => {
      if (document.visibilityState === "visible") send(E.PRESENCE_REQUEST, { buddyUserId: buddy });
    }, PRESENCE_REQUEST_MS);
    return () => {
      window.removeEventListener("focus", readCheck);
      window.removeEventListener("blur", onBlur);
      document.removeEventListener("visibilitychange", onVisibility);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, activitySignal);
      clearInterval(presenceTimer);
    };
  }, [buddy, startedSignedIn, readCheck, activitySignal, typing]);

  // The conversation's events, then the four requests.
  useEffect(() => {
    if (!buddy || !startedSignedIn) return;
    const mine = (value: unknown) => num(value) === buddy;
    const afterBuddyMessage = () => {
      if (cachedAnswerReceived.current) send(E.CLEAR_CACHED_MESSAGES, { buddyUserId: buddy });
      if (isWindowActive()) send(E.CHAT_READ, { buddyUserId: buddy });
    };
    const handlers: Record<(typeof CONVERSATION_EVENTS)[number], (payload: Record<string, unknown>) => void> = {
      [E.CACHED_MESSAGES]: (p) => {
        if (!mine(p.buddyUserId)) return;
        cachedAnswerReceived.current = true;
        const lines = cachedLines(buddy, p.messages, Date.now());
        if (lines.length > 0) setMessages((current) => mergeMessages(current, lines, "append"));
        send(E.CLEAR_CACHED_MESSAGES, { buddyUserId: buddy });
        if (isWindowActive()) send(E.CHAT_READ, { buddyUserId: buddy });
      },
      [E.CHAT_HISTORY]: (p) => {
        if (!mine(p.buddyUserId)) return;
        setHasMoreOlder(p.hasMoreOlder === true);
        loadingOlderRef.current = false;
        setLoadingOlder(false);
        // A server page: the connection is back, and a line saying it was not goes.
        if (p.isFallback === false) setError((shown) => (shown !== null && connectionSentences(translate.current).includes(shown) ? null : shown));
        const lines = historyLines(buddy, p, { myName, buddyName }, Date.now(), startOfTodayTs());
        if (lines.length === 0) return;
        setMessages((current) => mergeMessages(current, lines, "prepend"));
        if (firstHistoryPage.current === "waiting") firstHistoryPage.current = "rendering";
      },
      [E.CHAT_RECV]: (p) => {
        if (!mine(p.fromUserId)) return;
        const line = receivedLine(p, Date.now());
        if (!line) return;
        setMessages((current) => mergeMessages(current, [line], "append"));
        resetTheirTyping();
        afterBuddyMessage();
      },
      [E.CHAT_SENT]: (p) => {
        if (!mine(p.toUserId)) return;
        const clientMsgId = text(p.clientMsgId);
        const given = unconfirmedSends.current.get(clientMsgId);
        unconfirmedSends.current.delete(clientMsgId);
        setMessages((current) => confirmSent(current, clientMsgId, text(p.msgId), num(p.ts)));
        // A text given back for a send the server turns out to hold: sending it again would double it.
        if (given && draftRef.current === given.body && sameFiles(pendingFilesRef.current, given.files)) {
          setDraft("");
          setPendingFiles([]);
          setError(null);
        }
      },
      [E.CHAT_PENDING]: (p) => {
        if (!mine(p.buddyUserId)) return;
        const lines = pendingLines(p.sends);
        if (lines.length === 0) return;
        setMessages((current) => sortByTime([...current, ...lines.filter((l) => !current.some((m) => m.id === l.id))]));
        // An earlier run's send: what it held goes back to the composer on failure, and leaves it when
        // the server turns out to hold it after all.
        for (const line of lines) {
          if (!unconfirmedSends.current.has(line.id)) unconfirmedSends.current.set(line.id, { body: line.body, files: NO_FILES });
        }
        const failed = lines.filter((l) => l.failed).at(-1);
        if (failed && draftRef.current === "" && pendingFilesRef.current.length === 0) setDraft(failed.body);
      },
      [E.ATTACHMENT_CACHED]: (p) => {
        const msgId = text(p.msgId);
        const attachments = readAttachments(p.attachments, { trustLocalPath: true });
        if (!mine(p.buddyUserId) || msgId === "" || attachments.length === 0) return;
        setMessages((current) =>
          current.some((m) => m.id === msgId) ? current.map((m) => (m.id === msgId ? { ...m, attachments } : m)) : current,
        );
      },
      [E.PRESENCE_UPDATE]: (p) => {
        if (!mine(p.userId)) return;
        setPresence({
          state: text(p.state) || "online",
          note: text(p.note),
          nowPlaying: text(p.nowPlaying),
          avatarVersion: num(p.avatarVersion),
        });
      },
      [E.TYPING_UPDATE]: (p) => {
        if (mine(p.fromUserId)) noteTyping(p.isTyping === true);
      },
      // Addressed to this window (or, without a sender, to every window): no id to check.
      [E.NUDGE_RECV]: () => {
        const now = Date.now();
        shake();
        appendLine(nudgeLine("in", buddy, nameRef.current, now));
        showToast(translate.current("chat.nudgeIn", { name: nameRef.current }));
      },
      [E.CHAT_ERROR]: (p) => {
        const message = text(p.message);
        setError(message ? toUserErrorMessage(message) : translate.current("chat.chatError"));
        const clientMsgId = text(p.clientMsgId);
        const unsent = unconfirmedSends.current.get(clientMsgId);
        setMessages((current) => markSendFailed(current, clientMsgId));
        if (!unsent) return;
        // Sending again is one key, unless the user has begun another message meanwhile. The entry stays:
        // a send whose outcome was unknown may still turn out sent.
        if (draftRef.current === "" && pendingFilesRef.current.length === 0) {
          setDraft(unsent.body);
          setPendingFiles(unsent.files);
        }
      },
    };
    return registerAll(
      CONVERSATION_EVENTS.map((name) => [name, (event: Event<unknown>) => handlers[name](eventPayload(event))]),
      () => {
        send(E.REQUEST_CACHED_MESSAGES, { buddyUserId: buddy });
        send(E.REQUEST_CHAT_HISTORY, { buddyUserId: buddy, limit: 40, localOnly: true });
        send(E.REQUEST_CHAT_HISTORY, { buddyUserId: buddy, limit: 5, localOnly: false });
        send(E.PRESENCE_REQUEST, { buddyUserId: buddy });
        historyRequested.current = true;
        if (isWindowActive()) send(E.CHAT_READ, { buddyUserId: buddy });
      },
    );
  }, [buddy, startedSignedIn, myName, buddyName, noteTyping, resetTheirTyping, shake, showToast, appendLine, draftRef, pendingFilesRef]);

  // The buddy's avatar, again whenever its version changes; a late answer is dropped.
  useEffect(() => {
    if (!buddy || !startedSignedIn) return;
    let current = true;
    fetchUserAvatar(buddy, presence.avatarVersion)
      .then((blob) => {
        if (!current) return;
        if (avatarRef.current) URL.revokeObjectURL(avatarRef.current);
        avatarRef.current = URL.createObjectURL(blob);
        setAvatarUrl(avatarRef.current);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [buddy, startedSignedIn, presence.avatarVersion]);

  // Image attachments, one at a time; a change of the list starts the walk again from the top, and
  // a download still running from the previous walk is awaited, not requested twice.
  useEffect(() => {
    let current = true;
    void (async () => {
      for (const id of missingImageIds(messages, imageUrls.current)) {
        let download = downloads.current.get(id);
        if (!download) {
          download = downloadImageAttachment(id, imageUrls.current).finally(() => downloads.current.delete(id));
          downloads.current.set(id, download);
        }
        const url = await download;
        if (ended.current) {
          if (url) URL.revokeObjectURL(url);
          imageUrls.current.delete(id);
          return;
        }
        if (url) setAttachmentUrls((urls) => (urls[id] === url ? urls : { ...urls, [id]: url }));
        if (!current) return;
      }
    })();
    return () => {
      current = false;
    };
  }, [messages]);

  useEffect(() => {
    if (firstHistoryPage.current !== "rendering") return;
    firstHistoryPage.current = "marked";
    markAfterPaint(PAINT_MARKS.HISTORY_PAGE);
  }, [messages]);

  // The composer is in the first frame the window renders.
  useEffect(() => markAfterPaint(PAINT_MARKS.COMPOSER), []);

  // The window's end: the typing signal ends with false, timers stop, object URLs are released.
  useEffect(() => {
    ended.current = false;
    const urls = imageUrls.current;
    return () => {
      ended.current = true;
      typing.stop();
      clearTimeout(shakeTimer.current);
      clearTimeout(toastTimer.current);
      for (const url of urls.values()) URL.revokeObjectURL(url);
      urls.clear();
      if (avatarRef.current) URL.revokeObjectURL(avatarRef.current);
      avatarRef.current = "";
    };
  }, [typing]);

  const onSend = async () => {
    setError(null);
    const body = draft.trim();
    if (!buddy) {
      setError(t("chat.errorMissingBuddyUid"));
      return;
    }
    if (!getToken()) {
      setIsAuthed(false);
      return;
    }
    if ((body === "" && pendingFiles.length === 0) || sendingRef.current) return;
    typing.stop();
    sendingRef.current = true;
    setSending(true);
    const clientMsgId = newClientMsgId();
    try {
      const attachments: Attachment[] = [];
      for (const file of pendingFiles) attachments.push(await uploadAttachment(file));
      unconfirmedSends.current.set(clientMsgId, { body, files: pendingFiles });
      send(E.CHAT_SEND, { toUserId: buddy, body, clientMsgId, attachments });
      appendLine({ id: clientMsgId, from: "me", body, ts: Date.now(), attachments, pending: true });
      setDraft("");
      setPendingFiles([]);
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : "";
      setError(message ? toUserErrorMessage(message) : t("chat.sendFailed"));
    } finally {
      sendingRef.current = false;
      setSending(false);
    }
  };

  const onNudge = () => {
    setError(null);
    if (shakingRef.current) return;
    shake();
    void playUiSound("nudge").catch(() => {});
    if (!buddy) return;
    const now = Date.now();
    send(E.CHAT_NUDGE, { toUserId: buddy });
    appendLine(nudgeLine("out", buddy, nameForLines, now));
    showToast(t("chat.nudgeOut", { name: nameForLines }));
  };

  const onLoadEarlier = () => {
    if (!buddy || loadingOlderRef.current) return;
    // Only a server id names a place in the server's history: paging from anything else would skip.
    const oldest = messagesRef.current.find((m) => !isLocalLine(m) && !m.pending && !m.failed);
    loadingOlderRef.current = true;
    setLoadingOlder(true);
    send(E.REQUEST_CHAT_HISTORY, {
      buddyUserId: buddy,
      limit: 120,
      localOnly: false,
      ...(oldest ? { before: oldest.id } : {}),
    });
  };

  const onAddFiles = (files: File[]) => {
    const images = files.filter((file) => file.type.startsWith("image/"));
    if (images.length > 0) setPendingFiles((current) => [...current, ...images]);
  };

  const canSend = isAuthed && !sending && (draft.trim() !== "" || pendingFiles.length > 0);
  const state = presence.state;
  const banner = BANNER_COLOURS[state];
  const bannerExtra =
    state === "away" && presence.note.trim() === "" && presence.nowPlaying.trim() !== ""
      ? `♪ ${presence.nowPlaying}`
      : presence.note;

  return (
    <>
      <div className={shaking ? "shake" : undefined} style={columnStyle}>
        <ChatHeader
          buddyName={buddyName}
          buddyIdPretty={params.buddyImId}
          buddyAvatarSrc={avatarUrl}
          buddyState={state as PresenceState}
          buddyNowPlaying={presence.nowPlaying}
        />
        {toast !== null && (
          <div role="status" style={toastStyle}>
            {toast}
          </div>
        )}
        {banner && (
          <div
            data-testid="chat-presence-banner"
            style={{ display: "flex", gap: 8, flexWrap: "wrap", border: `1px solid ${banner.border}`, background: banner.background, borderRadius: 8, padding: "6px 10px" }}
          >
            <b>{t("chat.buddyIsState", { name: nameForLines, state: t(`buddies.status.${state}`, { defaultValue: state }) })}</b>
            <span style={{ opacity: 0.75 }}>
              <LinkifiedText text={bannerExtra} limit={SHOWN_LIMIT.note} />
            </span>
          </div>
        )}
        {error !== null && <div style={{ color: "crimson", whiteSpace: "pre-wrap" }}>{error}</div>}
        {!isAuthed && (
          <div style={{ border: "1px solid #ffd27a", background: "#fff7e0", color: "#5b3b00", fontSize: 13, borderRadius: 8, padding: "6px 10px" }}>
            {t("chat.bannerNotLoggedIn")}
          </div>
        )}
        <ChatMessageList
          messages={messages}
          buddyName={buddyName}
          myName={myName}
          attachmentUrls={attachmentUrls}
          hasMoreOlder={hasMoreOlder}
          loadingOlder={loadingOlder}
          theirTyping={theirTyping}
          onLoadEarlier={onLoadEarlier}
          onPreviewImage={setPreview}
          listRef={listRef}
        />
        <ChatComposer
          text={draft}
          setText={setDraft}
          sending={sending}
          isAuthed={isAuthed}
          nudging={shaking}
          canSend={canSend}
          pendingFiles={pendingFiles}
          buddyOffline={state === "offline"}
          onAddFiles={onAddFiles}
          onRemovePendingFile={(index) => setPendingFiles((current) => current.filter((_, i) => i !== index))}
          onSend={() => void onSend()}
          onNudge={onNudge}
          onTypingChange={typing.change}
          fileInputRef={fileInputRef}
        />
      </div>
      <ImagePreviewModal preview={preview} onClose={() => setPreview(null)} />
    </>
  );
}

/** The clean-up of one registration; a registration that fails costs only that listener. */
function untilCleanup(registration: Promise<UnlistenFn>): () => void {
  let stop: UnlistenFn | undefined;
  let gone = false;
  registration.then((unlisten) => (gone ? unlisten() : (stop = unlisten))).catch(() => {});
  return () => {
    gone = true;
    stop?.();
  };
}

/**
 * Registers the listeners one after another, each awaited, then calls `ready`. A failed registration
 * is logged and `ready` is not called; the listeners already registered stay until the clean-up.
 */
function registerAll(entries: [string, (event: Event<unknown>) => void][], ready: () => void): () => void {
  const stops: UnlistenFn[] = [];
  let gone = false;
  void (async () => {
    try {
      for (const [name, handler] of entries) {
        const stop = await listen(name, handler);
        if (gone) {
          stop();
          return;
        }
        stops.push(stop);
      }
    } catch (failure) {
      console.error("Failed to setup chat event listeners:", failure);
      return;
    }
    ready();
  })();
  return () => {
    gone = true;
    for (const stop of stops) {
      try {
        stop();
      } catch {
        // Already gone with the window.
      }
    }
  };
}

const columnStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  padding: 12,
  display: "flex",
  flexDirection: "column",
  gap: 8,
  fontFamily: "system-ui",
  background: "#f0f4ff",
  overflowX: "hidden",
  boxSizing: "border-box",
};

const toastStyle: CSSProperties = {
  position: "fixed",
  right: 12,
  bottom: 12,
  zIndex: 1200,
  borderRadius: 999,
  padding: "8px 14px",
  border: "1px solid #cfd8ea",
  background: "linear-gradient(#fff, #f7fbff)",
  boxShadow: "0 4px 14px rgba(0, 0, 0, 0.12)",
  color: "#223",
  fontWeight: 600,
};
