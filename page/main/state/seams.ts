// What the realtime session and the frame dispatcher need from the main window's state, served by
// the store and the operations.
import type { HistoryStore } from "../../desktop";
import { createFrameDispatcher, shellFrameDeps, type FrameDispatcher, type FrameDispatcherDeps } from "../protocol";
import type { RealtimeSessionDeps } from "../session";
import type { MainStore } from "./mainState";
import type { MainOperations } from "./mainOperations";
import { presenceNoteFor } from "./ownProfile";

const ownUserId = (store: MainStore) => Number(store.get().me?.userId) || 0;

export function frameDispatcherFor(
  store: MainStore,
  ops: MainOperations,
  history: HistoryStore,
  onOwnGroupMessage?: FrameDispatcherDeps["onOwnGroupMessage"],
): FrameDispatcher {
  const deps: FrameDispatcherDeps = {
    ...shellFrameDeps,
    history,
    onOwnGroupMessage,
    getOwnUserId: () => ownUserId(store),
    setPresenceEntry: ops.core.presence.set,
    replaceUnreadCounts: (counts) => store.set({ unreadCounts: counts }),
    replaceGroupUnreadCounts: (counts) => store.set({ groupUnreadCounts: counts }),
    incrementUnread: (userId) =>
      store.set((s) => ({ unreadCounts: { ...s.unreadCounts, [userId]: (Number(s.unreadCounts[userId]) || 0) + 1 } })),
    incrementGroupUnread: (sessionId) =>
      store.set((s) => ({
        groupUnreadCounts: { ...s.groupUnreadCounts, [sessionId]: (Number(s.groupUnreadCounts[sessionId]) || 0) + 1 },
      })),
    updateSettings: (change) => void ops.core.updateSettings(change),
    saveSettingsSoon: ops.core.saveSettingsSoon,
    updateGroupSessions: (change) => store.set((s) => ({ groupSessions: change(s.groupSessions) })),
    scheduleRefresh: ops.scheduleRefresh,
    requestAttention: ops.requestAttention,
    recordRecentGroup: ops.recordRecentGroup,
    joinGroupSession: (sessionId) => ops.joinGroupSession(sessionId),
    closeGroupWindow: ops.closeGroupWindow,
  };
  return createFrameDispatcher(deps);
}

type SessionSide = Pick<RealtimeSessionDeps, "onLogout" | "onSocketOpen"> & { onMessage: FrameDispatcher };

export function sessionDepsFor(store: MainStore, ops: MainOperations, history: HistoryStore, side: SessionSide): RealtimeSessionDeps {
  return {
    ...side,
    getOwnUserId: () => ownUserId(store),
    history,
    getSettings: () => store.get().settings,
    updateSettings: (change) => void ops.core.updateSettings(change),
    saveSettingsNow: ops.core.saveSettingsNow,
    flushSettingsSave: ops.core.flushPendingSave,
    setLanguage: (language) => store.set({ language }),
    setIdleThresholdMs: (idleMs) => store.set({ idleMs }),
    setAwayMessage: (awayMessage) => store.set({ awayMessage }),
    setNowPlayingText: (nowPlayingText) => store.set({ nowPlayingText }),
    setAvatarSrc: (avatarSrc) => store.set({ avatarSrc }),
    setUnreadCounts: (unreadCounts) => store.set({ unreadCounts }),
    setRecentGroups: (recentGroups) => store.set({ recentGroups }),
    setStatus: (status) => store.set({ status }),
    setEffectiveStatus: (state) => store.set({ effectiveStatus: state === "offline" ? "online" : state }),
    applyPresenceNote: (state) => store.set((s) => ({ statusNote: presenceNoteFor(state, s.settings) })),
    setMe: (me) => store.set({ me }),
    loadMyAvatar: ops.loadMyAvatar,
    setBannerError: ops.core.setBannerError,
    refreshAll: ops.refreshAll,
    setBuddies: (buddies) => store.set({ buddies }),
    setPending: (pending) => store.set({ pending }),
    setGroupSessions: (groupSessions) => store.set({ groupSessions }),
    replacePresence: ops.core.presence.replace,
    getOwnPresence: () => {
      const s = store.get();
      return { state: s.effectiveStatus, note: s.statusNote, nowPlaying: s.nowPlayingText };
    },
    onCleanup: () => {
      ops.dispose();
      side.onMessage.cancel();
    },
  };
}
