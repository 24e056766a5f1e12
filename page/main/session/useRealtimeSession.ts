// The main window's realtime session: the socket options, the start-up sequence, the open, error and
// close handlers with the failure count, the re-login wiring, the 60 s presence heartbeat, the wake
// resync and the stop triggers. It owns no state of the window: `deps` reads and changes it.
import { useContext, useEffect, useLayoutEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { listen } from "@velmo/event";
import { getCurrentWindow } from "@velmo/window";
import {
  getToken,
  LAST_EMAIL_KEY,
  toUserErrorMessage,
  useReauth,
  useReconnectingSocket,
  useWakeFromSleep,
  WS_URL,
  type Me,
  type ReconnectingSocket,
  type UserErrorOptions,
} from "../../shared";
import { readStored } from "../../shared/storage";
import { WINDOW_EVENTS } from "../../shared/windowEvents";
import { goodbyeFrame, helloFrame, presenceReportFrame, sendFrame, type SocketFrame } from "../protocol";
import { AccountSwitchContext } from "./accountSwitch";
import { nextFailureStep, type SocketOutcome } from "./closeRules";
import { presenceMapFrom } from "./presenceSnapshot";
import { runStartupSequence } from "./startup";
import { tokenUserId } from "./tokenUserId";
import { sessionApi, type RealtimeSession, type RealtimeSessionDeps } from "./types";
import { createWakeResync } from "./wakeResync";

export const HEARTBEAT_MS = 60000;

const LOGIN_ERROR_OPTIONS: UserErrorOptions = { actionKey: "actions.login" };

function reasonOf(payload: unknown): string {
  const reason = payload && typeof payload === "object" ? (payload as { reason?: unknown }).reason : undefined;
  const text = reason === undefined || reason === null ? "" : String(reason);
  return text || "auth required";
}

export function useRealtimeSession(deps: RealtimeSessionDeps): RealtimeSession {
  const { i18n } = useTranslation();
  const switchAccount = useContext(AccountSwitchContext);

  const depsRef = useRef(deps);
  useLayoutEffect(() => {
    depsRef.current = deps;
  });
  const api = () => ({ ...sessionApi, ...depsRef.current.api });

  const mountedRef = useRef(false);
  const failuresRef = useRef(0);
  const loggedOutRef = useRef(false);
  const reauthErrorRef = useRef<{ error: unknown; options: UserErrorOptions } | null>(null);
  const previousOwnerRef = useRef(0);
  const socketRef = useRef<ReconnectingSocket | null>(null);
  // The token each socket greeted with, to tell a refusal of the current token from a late one.
  const helloTokens = useRef(new WeakMap<object, string>());
  // Sockets the server has not answered yet. Their catch-up waits for the first frame: before the
  // server has taken the HELLO, a message posted is neither pushed to the socket nor surely in a page.
  const unanswered = useRef(new WeakSet<object>());
  const wakeResyncRef = useRef<ReturnType<typeof createWakeResync> | null>(null);
  wakeResyncRef.current ??= createWakeResync(() => depsRef.current, api);

  /** Logs out at most once per mount, and never after the window is gone. */
  const logOut = () => {
    if (loggedOutRef.current || !mountedRef.current) return;
    loggedOutRef.current = true;
    depsRef.current.onLogout();
  };

  const stop = (reason: string) => socketRef.current?.stopAndClose(reason);

  const reauthPrefillEmail = (): string => {
    try {
      const stored = String(depsRef.current.getSettings()?.profile?.lastLoginEmail ?? "").trim();
      if (stored) return stored;
    } catch {
      // Fall through to the address typed last.
    }
    return (readStored(LAST_EMAIL_KEY) ?? "").trim();
  };

  const reauth = useReauth({
    async submitCredentials(email, password) {
      reauthErrorRef.current = null;
      previousOwnerRef.current = depsRef.current.getOwnUserId() || tokenUserId(getToken()) || 0;
      await api().login(email, password);
    },
    formatError(error) {
      reauthErrorRef.current = { error, options: LOGIN_ERROR_OPTIONS };
      return toUserErrorMessage(error, LOGIN_ERROR_OPTIONS);
    },
    onBeforeOpen: () => stop("reauth"),
    async onSuccess() {
      let me: Me | null = null;
      let newOwner = tokenUserId(getToken());
      if (newOwner === null) {
        me = await api().getMe().catch(() => null);
        newOwner = me?.userId ? Number(me.userId) : null;
      }
      const previous = previousOwnerRef.current;
      if (previous !== 0 && newOwner !== null && newOwner !== previous) {
        // Another account: nothing of the first one may reach the second.
        if (switchAccount) switchAccount();
        else logOut();
        return;
      }
      socketRef.current?.forceReconnect();
      try {
        me ??= await api().getMe();
        depsRef.current.setMe(me);
        if (me.userId) await depsRef.current.loadMyAvatar(me.userId);
      } catch {
        // The session goes on; the next refresh shows what is missing.
      }
      void Promise.resolve(depsRef.current.refreshAll()).catch(() => {});
    },
  });
  const reauthRef = useRef(reauth);
  reauthRef.current = reauth;

  const requestReauth = (reason: string) => reauthRef.current.requestOpen(reason, reauthPrefillEmail());

  const countFailure = (outcome: SocketOutcome): ReturnType<typeof nextFailureStep> => {
    const step = nextFailureStep(failuresRef.current, outcome);
    failuresRef.current = step.count;
    return step;
  };

  const tooManyFailures = () => {
    console.log(`[WebSocket] Too many failures (${failuresRef.current}), logging out...`);
    stop("too many failures");
    logOut();
  };

  // Declared before the socket hook, so that at removal this clean-up stops the socket (with its
  // GOODBYE) before the hook's own removal closes whatever is left.
  useEffect(() => {
    mountedRef.current = true;
    let removeTriggers: (() => void) | null = null;
    let cleanedUp = false;
    const cleanUpNow = () => {
      stop("cleanup");
      removeTriggers?.();
      removeTriggers = null;
      if (!cleanedUp) {
        cleanedUp = true;
        depsRef.current.onCleanup?.();
      }
    };

    const installStopTriggers = async () => {
      const onBeforeUnload = () => stop("unload");
      const onPageHide = () => stop("pagehide");
      window.addEventListener("beforeunload", onBeforeUnload);
      window.addEventListener("pagehide", onPageHide);
      let unlistenClose: (() => void) | null = null;
      try {
        // Not prevented: once this has run, the shell destroys the window.
        unlistenClose = await getCurrentWindow().onCloseRequested(async () => {
          stop("window close");
          await depsRef.current.flushSettingsSave().catch(() => {});
        });
      } catch {
        // No close-requested events here; the unload triggers still stop the socket.
      }
      removeTriggers = () => {
        window.removeEventListener("beforeunload", onBeforeUnload);
        window.removeEventListener("pagehide", onPageHide);
        unlistenClose?.();
      };
    };

    void runStartupSequence({
      deps: () => depsRef.current,
      api: api(),
      changeLanguage: (language) => i18n.changeLanguage(language),
      isMounted: () => mountedRef.current,
      enableReconnect: () => {
        if (socketRef.current) socketRef.current.shouldReconnectRef.current = true;
      },
      connect: () => socketRef.current?.connect(),
      installStopTriggers,
      cleanUpNow,
    });

    return () => {
      mountedRef.current = false;
      cleanUpNow();
    };
  }, []); // once per mount: everything it calls reads the latest values through refs

  const socket = useReconnectingSocket({
    url: WS_URL,
    getToken,
    shouldConnect: () => !reauthRef.current.isOpenRef.current,
    onOpen(opened) {
      if (!mountedRef.current) return;
      failuresRef.current = 0;
      const token = getToken();
      helloTokens.current.set(opened, token ?? "");
      sendFrame(opened, helloFrame(token));
      sendFrame(opened, presenceReportFrame(...presenceArgs(depsRef.current)));
      unanswered.current.add(opened);
      void (async () => {
        try {
          const presence = presenceMapFrom(await api().getAllPresence());
          depsRef.current.replacePresence(presence);
          console.log("[Desktop] Loaded presence snapshot for", Object.keys(presence).length, "buddies");
        } catch (error) {
          console.log("[Desktop] Failed to fetch presence snapshot:", error);
        }
      })();
    },
    onMessage(event, from) {
      if (!mountedRef.current) return;
      depsRef.current.onMessage(event, from);
      if (unanswered.current.delete(from)) depsRef.current.onSocketOpen?.();
    },
    onError(_event, failed) {
      if (!mountedRef.current) return;
      const step = countFailure({ kind: "error" });
      console.log("[WebSocket] Error occurred, consecutive failures: ", step.count);
      try {
        failed.close();
      } catch {
        // Already closing.
      }
      if (step.logOut) tooManyFailures();
    },
    onClose(event) {
      if (!mountedRef.current) return false;
      const step = countFailure({ kind: "close", code: event.code, reason: event.reason });
      if (step.reauthReason !== null) {
        console.log(`[WebSocket] Auth error (${event.code}, ${event.reason})`);
        // A socket stopped before a re-login may report the old token's refusal after the new token
        // is in: asking again then would stop the new connection for nothing.
        const greetedWith = event.target ? helloTokens.current.get(event.target) : undefined;
        if (greetedWith === undefined || greetedWith === (getToken() ?? "")) requestReauth(step.reauthReason);
        return false;
      }
      console.log(`[WebSocket] Closed (${event.code}, ${event.reason}), consecutive failures: ${step.count}`);
      if (step.logOut) {
        tooManyFailures();
        return false;
      }
      return undefined;
    },
    onMissingToken: logOut,
    goodbye: goodbyeFrame,
  });
  socketRef.current = socket;

  // The re-login dialog asked for by any window.
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let removed = false;
    listen(WINDOW_EVENTS.AUTH_REQUIRED, (event) => requestReauth(reasonOf(event.payload)))
      .then((stopListening) => {
        if (removed) stopListening();
        else unlisten = stopListening;
      })
      .catch(() => {});
    return () => {
      removed = true;
      unlisten?.();
    };
  }, []);

  // The heartbeat runs from mount to removal, whatever the socket does meanwhile.
  useEffect(() => {
    const timer = setInterval(() => {
      try {
        sendFrame(socket.wsRef.current, presenceReportFrame(...presenceArgs(depsRef.current)));
      } catch (error) {
        console.log("[Heartbeat] presence send failed:", error);
      }
    }, HEARTBEAT_MS);
    return () => clearInterval(timer);
  }, [socket]);

  useWakeFromSleep({
    onWake() {
      console.log("[Wake Detection] System wake detected, forcing reconnect...");
      void wakeResyncRef.current?.();
      socket.forceReconnect();
    },
  });

  // A shown re-login failure follows the interface language.
  const language = i18n.language;
  useEffect(() => {
    const kept = reauthErrorRef.current;
    if (kept && reauthRef.current.error) reauthRef.current.setError(toUserErrorMessage(kept.error, kept.options));
  }, [language]);

  return {
    socket,
    send: (frame: SocketFrame<object>) => sendFrame(socket.wsRef.current, frame),
    reauth,
    requestReauth,
  };
}

function presenceArgs(deps: RealtimeSessionDeps): [Parameters<typeof presenceReportFrame>[0], string, string] {
  const { state, note, nowPlaying } = deps.getOwnPresence();
  return [state, note ?? "", nowPlaying ?? ""];
}
