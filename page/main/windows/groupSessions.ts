// Group sessions from the main window's side: creating, joining (retried while the socket is down),
// leaving, the recent groups, and loading a group's history for its window.
import {
  getGroupMessageHistory,
  i18n,
  leaveGroupSession,
  serverTimeMs,
  type GroupChatMessage,
  type ServerGroupMessage,
} from "../../shared";
import { HISTORY_LIMIT_PER_GROUP } from "../../desktop";
import { num, text } from "../hub/payload";
import { createGroupSessionFrame, joinGroupSessionFrame, leaveGroupSessionFrame } from "../protocol";
import type { Core } from "../state/core";
import { withSection } from "../state/mainState";
import { recordRecentGroup, removeRecentGroup, type GroupMember } from "./recentGroups";

export const JOIN_RETRIES = 8;
export const JOIN_RETRY_MS = 350;
export const DEFAULT_GROUP_HISTORY = 200;

export const NO_BUDDIES_CHOSEN = "Please select at least one buddy to invite";

export interface GroupSessionDeps {
  /** The signed-in user's id, 0 while unknown: no history is loaded for nobody. */
  getOwnerId(): number;
  refreshAll(): Promise<unknown>;
  closeGroupWindow(sessionId: string): Promise<void>;
}

export interface GroupSessionOps {
  joinGroupSession(sessionId: string, retries?: number): void;
  createGroupSession(userIds: readonly unknown[]): void;
  leaveGroup(sessionId: string): Promise<void>;
  loadGroupHistory(sessionId: string, count: unknown): Promise<GroupChatMessage[]>;
  /** The server's newest page of the group (as many as a request may ask), stored; null when the server failed. */
  catchUpGroupHistory(sessionId: string): Promise<GroupChatMessage[] | null>;
  recordRecentGroup(members: readonly GroupMember[]): void;
  removeRecentGroup(memberUserIds: readonly number[]): void;
  clearRecentGroups(): void;
}

export function createGroupSessions(core: Core, deps: GroupSessionDeps): GroupSessionOps {
  const { store, socket } = core;

  function joinGroupSession(sessionId: string, retries = JOIN_RETRIES) {
    if (!sessionId) return;
    if (socket.send(joinGroupSessionFrame(sessionId))) return;
    // Nothing cancels the retries: they end by themselves within 2800 ms.
    if (retries > 0) setTimeout(() => joinGroupSession(sessionId, retries - 1), JOIN_RETRY_MS);
  }

  function keepRecentGroups(list: ReturnType<typeof removeRecentGroup>, inSettings: ReturnType<typeof removeRecentGroup>) {
    store.set({ recentGroups: list });
    core.updateSettings((s) => withSection(s, "profile", { recentGroups: inSettings }));
    core.scheduleSaveSettings();
  }

  function recordRecent(members: readonly GroupMember[]) {
    const s = store.get();
    const next = recordRecentGroup(s.recentGroups, members, s.me?.userId ?? 0, Date.now());
    if (next) keepRecentGroups(next, next);
  }

  function createGroupSession(userIds: readonly unknown[]) {
    core.clearBanner();
    if (!socket.isOpen()) {
      core.setBannerText(i18n.t("errors.notConnected") || "Not connected to server");
      return;
    }
    if (userIds.length === 0) {
      core.setBannerText(NO_BUDDIES_CHOSEN);
      return;
    }
    socket.send(createGroupSessionFrame(userIds.map(Number)));
    const { buddies } = store.get();
    recordRecent(
      userIds.map((id) => ({ userId: id, name: buddies.find((b) => b.userId === Number(id))?.displayName ?? String(id) })),
    );
  }

  async function leaveGroup(sessionId: string) {
    core.clearBanner();
    try {
      await leaveGroupSession(sessionId);
    } catch (error) {
      // The refresh clears the banner as its first step, so the failure is shown after it starts.
      void deps.refreshAll();
      core.setBannerError(error, { actionKey: "actions.leaveGroup" });
      return;
    }
    await deps.closeGroupWindow(sessionId);
    try {
      socket.send(leaveGroupSessionFrame(sessionId));
    } catch {
      // The server drops the membership with the REST call already.
    }
    await deps.refreshAll();
  }

  function namesById(sessionId: string): Map<number, string> {
    const s = store.get();
    const names = new Map<number, string>();
    for (const b of s.buddies) names.set(Number(b.userId), text(b.displayName));
    if (s.me) names.set(Number(s.me.userId), text(s.me.displayName) || "You");
    const session = s.groupSessions.find((g) => g.id === sessionId);
    for (const [id, name] of Object.entries(session?.participants ?? {})) {
      names.set(Number(id), text(name) || names.get(Number(id)) || "");
    }
    return names;
  }

  function fromServer(m: ServerGroupMessage, names: Map<number, string>): GroupChatMessage {
    const fromUserId = num(m.fromUserId);
    const tsUnix = num(m.tsUnix);
    return {
      id: text(m.id),
      fromUserId,
      fromName: names.get(fromUserId) || `User ${fromUserId}`,
      body: text(m.body),
      ts: serverTimeMs(tsUnix, Math.floor(Date.now() / 1000) * 1000),
    };
  }

  /** The server's newest `limit` of the group, stored once each; null when the server failed. */
  async function fetchGroupHistory(sessionId: string, limit: number): Promise<GroupChatMessage[] | null> {
    let fetched: ServerGroupMessage[] = [];
    try {
      const reply = await getGroupMessageHistory(sessionId, limit);
      if (Array.isArray(reply?.messages)) fetched = reply.messages;
    } catch {
      return null;
    }
    const names = namesById(sessionId);
    const messages = fetched.map((m) => fromServer(m, names));
    for (const message of messages) await core.history.appendGroupHistory(sessionId, message);
    return messages;
  }

  async function loadGroupHistory(sessionId: string, count: unknown): Promise<GroupChatMessage[]> {
    if (deps.getOwnerId() === 0 || !sessionId) return [];
    const limit = Math.min(HISTORY_LIMIT_PER_GROUP, Math.max(1, num(count) || DEFAULT_GROUP_HISTORY));
    const fetched = await fetchGroupHistory(sessionId, limit);
    if (fetched && fetched.length > 0) return fetched;
    // The local copy answers instead.
    const local = await core.history.ensureGroupHistoryLoaded(sessionId);
    return local.slice(-limit);
  }

  async function catchUpGroupHistory(sessionId: string): Promise<GroupChatMessage[] | null> {
    if (deps.getOwnerId() === 0 || !sessionId) return null;
    return fetchGroupHistory(sessionId, HISTORY_LIMIT_PER_GROUP);
  }

  return {
    joinGroupSession,
    createGroupSession,
    leaveGroup,
    loadGroupHistory,
    catchUpGroupHistory,
    recordRecentGroup: recordRecent,
    removeRecentGroup(memberUserIds) {
      const s = store.get();
      keepRecentGroups(
        removeRecentGroup(s.recentGroups, memberUserIds),
        removeRecentGroup(s.settings.profile.recentGroups ?? [], memberUserIds),
      );
    },
    clearRecentGroups: () => keepRecentGroups([], []),
  };
}
