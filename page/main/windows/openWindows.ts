// Opening the secondary windows: a label that is open already is shown and focused instead. A new
// group window gets its participants, their presence and its history once it says it is listening.
import { emitTo, listen, type UnlistenFn } from "@velmo/event";
import { createWebviewWindow } from "@velmo/webviewWindow";
import { Window } from "@velmo/window";
import {
  i18n,
  listGroupSessions,
  markGroupAsRead,
  WINDOW_EVENTS as E,
  type Buddy,
  type GroupChatMessage,
  type GroupSession,
} from "../../shared";
import { eventPayload, text } from "../hub/payload";
import { groupPresence, presencePush } from "../hub/presenceForms";
import type { Core } from "../state/core";
import { chatLabel, chatWindowSpec, groupLabel, groupWindowSpec, START_GROUP_LABEL, startGroupWindowSpec, type WindowSpec } from "./specs";

export const CHAT_PRESENCE_DELAY_MS = 150;
export const GROUP_READY_TIMEOUT_MS = 10000;
export const GROUP_INITIAL_HISTORY = 300;

export interface WindowDeps {
  joinGroupSession(sessionId: string): void;
  loadGroupHistory(sessionId: string, count: number): Promise<GroupChatMessage[]>;
}

export interface WindowOps {
  openChat(buddy: Buddy): Promise<void>;
  openStartGroupChat(): Promise<void>;
  openGroupChat(sessionId: string): Promise<void>;
  sendGroupInitialData(label: string, sessionId: string, session: GroupSession | undefined): Promise<void>;
  closeGroupWindow(sessionId: string): Promise<void>;
}

const quietly = (p: Promise<unknown>) => void p.catch(() => {});

/** The shell does not tell the user when it cannot make a window. */
const create = (spec: WindowSpec) => createWebviewWindow(spec.label, spec.options).then(
  () => true,
  () => false,
);

async function showAndFocus(win: Window) {
  await win.show();
  await win.setFocus();
}

export function createWindowOps(core: Core, deps: WindowDeps): WindowOps {
  const { store } = core;

  const pushChatPresence = (buddyUserId: number) =>
    quietly(emitTo(chatLabel(buddyUserId), E.PRESENCE_UPDATE, presencePush(core.presence.newest(buddyUserId), buddyUserId)));

  async function openChat(buddy: Buddy) {
    try {
      const existing = await Window.getByLabel(chatLabel(buddy.userId));
      if (existing) {
        await showAndFocus(existing);
        pushChatPresence(buddy.userId);
        return;
      }
      // The window asks for its own data once it listens; this push is a head start.
      if (await create(chatWindowSpec(buddy, store.get().me?.displayName ?? ""))) {
        setTimeout(() => pushChatPresence(buddy.userId), CHAT_PRESENCE_DELAY_MS);
      }
    } catch (error) {
      core.setBannerError(error, { actionKey: "actions.openChat" });
    }
  }

  async function openStartGroupChat() {
    try {
      const existing = await Window.getByLabel(START_GROUP_LABEL);
      if (existing) await showAndFocus(existing);
      else await create(startGroupWindowSpec(i18n.t("groupChat.startTitle")));
    } catch (error) {
      core.setBannerError(error, { actionKey: "actions.openGroupChat" });
    }
  }

  async function sendGroupInitialData(label: string, sessionId: string, session: GroupSession | undefined) {
    let record = session;
    try {
      const sessions = await listGroupSessions();
      store.set({ groupSessions: sessions });
      record = sessions.find((s) => s.id === sessionId) ?? record;
    } catch {
      // The record the caller had will do.
    }
    const participants = Object.entries(record?.participants ?? {})
      .map(([id, name]) => ({ userId: Number(id), name: text(name) }))
      .sort((a, b) => a.userId - b.userId);
    const creatorId = Number(record?.creatorId);
    for (const { userId, name } of participants) {
      const role = userId === creatorId ? "creator" : "member";
      quietly(emitTo(label, E.GROUP_PARTICIPANT_STATE, { sessionId, userId, name, status: "active", role, ts: Date.now() }));
    }
    const ownId = store.get().me?.userId ?? 0;
    for (const { userId } of participants) {
      const payload = groupPresence(core.presence.newest(userId), userId, ownId);
      if (payload) quietly(emitTo(label, E.PRESENCE_UPDATE, payload));
    }
    try {
      const messages = await deps.loadGroupHistory(sessionId, GROUP_INITIAL_HISTORY);
      if (messages.length > 0) await emitTo(label, E.GROUP_HISTORY, { sessionId, messages });
    } catch {
      // The window asks for its history itself as well.
    }
  }

  async function findSession(sessionId: string): Promise<GroupSession | undefined> {
    const known = store.get().groupSessions.find((s) => s.id === sessionId);
    if (known) return known;
    let sessions: GroupSession[];
    try {
      sessions = await listGroupSessions();
    } catch (error) {
      core.setBannerError(error, { actionKey: "actions.openGroupChat" });
      return undefined;
    }
    store.set({ groupSessions: sessions });
    const found = sessions.find((s) => s.id === sessionId);
    if (!found) core.setBannerText(`Group session not found: ${sessionId}`);
    return found;
  }

  async function markRead(sessionId: string) {
    try {
      await markGroupAsRead(sessionId);
      store.set((s) => {
        const { [sessionId]: _read, ...rest } = s.groupUnreadCounts;
        return { groupUnreadCounts: rest };
      });
    } catch (error) {
      console.warn("[MainWindow] Failed to mark group as read:", error);
    }
  }

  /** Waits for the new window's "group:window-ready", then sends it its data; gives up after 10 s. */
  async function awaitReady(label: string, sessionId: string, session: GroupSession): Promise<() => void> {
    let done = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let unlisten: UnlistenFn = () => {};
    const finish = () => {
      done = true;
      if (timer !== undefined) clearTimeout(timer);
      unlisten();
    };
    unlisten = await listen(E.GROUP_WINDOW_READY, (event) => {
      if (done || text(eventPayload(event).sessionId) !== sessionId) return;
      console.log("[MainWindow] Group window ready, sending initial participant data");
      finish();
      void sendGroupInitialData(label, sessionId, session);
    });
    if (done) unlisten();
    return () => {
      if (done) return;
      timer = setTimeout(() => {
        if (done) return;
        console.log("[MainWindow] Group window ready timeout, cleaning up listener");
        finish();
      }, GROUP_READY_TIMEOUT_MS);
    };
  }

  async function openGroupChat(sessionId: string) {
    console.log("[MainWindow] Opening group chat window for session:", sessionId);
    const session = await findSession(sessionId);
    if (!session) return;
    await markRead(sessionId);
    const label = groupLabel(sessionId);
    try {
      const existing = await Window.getByLabel(label);
      if (existing) {
        console.log("[MainWindow] Group window exists, focusing:", label);
        deps.joinGroupSession(sessionId);
        await showAndFocus(existing);
        void sendGroupInitialData(label, sessionId, session);
        return;
      }
      // Listening before the window exists: it announces itself once, as soon as it listens.
      const startTimeout = await awaitReady(label, sessionId, session);
      console.log("[MainWindow] Creating group chat window:", label);
      await create(groupWindowSpec(session));
      deps.joinGroupSession(sessionId);
      startTimeout();
    } catch (error) {
      core.setBannerError(error, { actionKey: "actions.openGroupChat" });
    }
  }

  async function closeGroupWindow(sessionId: string) {
    if (!sessionId) return;
    try {
      const win = await Window.getByLabel(groupLabel(sessionId));
      if (win) await win.close();
    } catch {
      // Gone already.
    }
  }

  return { openChat, openStartGroupChat, openGroupChat, sendGroupInitialData, closeGroupWindow };
}
