// The main window for one signed-in session: its state, its operations, the realtime session, the hub
// and the watchers that belong to no single operation.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type RefObject } from "react";
import { getCurrentWindow } from "@velmo/window";
import { i18n, markAsRead, markGroupAsRead, normalizeLanguage, useAutoAway } from "../../shared";
import { useLatest } from "../../shared/hooks/useLatest";
import { installAudioUnlock, useHistoryStore } from "../../desktop";
import { hubServices } from "../hub/hubServices";
import { registerHub } from "../hub/registerHub";
import { legacyHistoryOwner, useOwnerId, useRealtimeSession, type RealtimeSession } from "../session";
import { createMainOperations } from "./mainOperations";
import { watchListGrowth } from "./listGrowth";
import { createMainStore, initialMainState } from "./mainState";
import { frameDispatcherFor, sessionDepsFor } from "./seams";
import { socketPort } from "./socketPort";
import type { SignOutReason } from "../signOutReason";

/** Runs `start` at mount and its removal at unmount, also when the removal arrives after unmount. */
function useAsyncListener(start: () => Promise<() => void>) {
  const startRef = useRef(start);
  useEffect(() => {
    let removed = false;
    let stop: (() => void) | undefined;
    startRef.current().then(
      (unlisten) => (removed ? unlisten() : (stop = unlisten)),
      () => {},
    );
    return () => {
      removed = true;
      stop?.();
    };
  }, []);
}

export function useMainWindow(onLogout: (reason?: SignOutReason) => void) {
  const [store] = useState(() => createMainStore(initialMainState(normalizeLanguage(i18n.language))));
  const state = useSyncExternalStore(store.subscribe, store.get);
  const { getOwnerId } = useOwnerId(state.me);
  const history = useHistoryStore(getOwnerId, () => legacyHistoryOwner(store.get().settings));
  const onLogoutRef = useLatest(onLogout);
  const sessionRef = useRef<RealtimeSession | null>(null);
  const idleRef = useRef<RefObject<number> | null>(null);

  const [ops] = useState(() =>
    createMainOperations({
      store,
      socket: socketPort(() => sessionRef.current?.socket.wsRef.current),
      history,
      stopSocket: (reason) => sessionRef.current?.socket.stopAndClose(reason),
      onLogout: (reason) => onLogoutRef.current(reason),
      getOwnerId,
      resetIdle: () => {
        if (idleRef.current) idleRef.current.current = Date.now();
      },
    }),
  );
  const [{ historyAnswers, sends }] = useState(() =>
    hubServices(history, getOwnerId, ops, { socket: ops.core.socket, me: () => store.get().me }),
  );
  const [onMessage] = useState(() =>
    frameDispatcherFor(store, ops, history, (sessionId, message) => void sends.groupEcho(sessionId, message)),
  );
  const session = useRealtimeSession(
    sessionDepsFor(store, ops, history, {
      onLogout: () => onLogoutRef.current(),
      onMessage,
      onSocketOpen: () => {
        void sends.settleAll();
        void historyAnswers.catchUpOpenWindows();
      },
    }),
  );
  sessionRef.current = session;

  const idleMsRef = useMemo(
    () => ({
      get current() {
        return store.get().idleMs;
      },
    }),
    [store],
  );
  const autoAway = useAutoAway({ idleMsRef, onIdle: ops.onIdle, onActivity: ops.onActivity });
  idleRef.current = autoAway.lastActivityRef;

  useEffect(() => installAudioUnlock(), []);
  // The account's sends stop with its main window: nothing of them reaches the next account.
  useEffect(() => () => sends.dispose(), [sends]);
  useEffect(() => watchListGrowth(store, ops.requestAttention), [store, ops]);

  useAsyncListener(() =>
    registerHub({
      core: ops.core,
      groups: ops,
      historyAnswers,
      sends,
      markAsRead,
      markGroupAsRead,
      recordActivity: autoAway.recordActivity,
      clearAttention: () => void ops.clearAttention(),
    }),
  );

  // The main window's own attention request ends when the user looks at it.
  useAsyncListener(async () => {
    const main = getCurrentWindow();
    if (await main.isFocused().catch(() => false)) void ops.clearAttention();
    return main.onFocusChanged((event) => {
      if (event.payload) void ops.clearAttention();
    });
  });

  return { state, ops, session, store };
}
