// The main window's answers to the other windows: one listener per event, registered at mount and
// removed at unmount. Each reads its payload defensively and ignores a request without its id.
// "auth:required" is the realtime session's: it opens the re-login dialog.
import { invoke } from "@velmo/core";
import { emit, emitTo, listen, type Event, type UnlistenFn } from "@velmo/event";
import { WINDOW_EVENTS as E, type Attachment, type WindowEventName } from "../../shared";
import { nudgeFrame, renameGroupSessionFrame, typingFrame } from "../protocol";
import type { Core } from "../state/core";
import { withSection } from "../state/mainState";
import type { GroupSessionOps } from "../windows/groupSessions";
import { groupLabel } from "../windows/specs";
import { withoutLocalPath } from "./cacheAttachments";
import type { HistoryAnswers } from "./historyAnswers";
import { createMarkReadLimiter } from "./markReadLimiter";
import type { SendTracker } from "./sendTracker";
import { asObject, eventPayload, list, num, text } from "./payload";
import { presenceAnswer } from "./presenceForms";

export const DEFAULT_GROUP_HISTORY_REQUEST = 200;

export interface HubDeps {
  core: Core;
  groups: Pick<GroupSessionOps, "joinGroupSession" | "leaveGroup" | "createGroupSession" | "loadGroupHistory">;
  /** The history answers and catch-ups, shared with what catches up after the socket opens. */
  historyAnswers: HistoryAnswers;
  /** The user's one-to-one and group sends until the server's conversation settles them. */
  sends: SendTracker;
  markAsRead(buddyUserId: number): Promise<unknown>;
  markGroupAsRead(sessionId: string): Promise<unknown>;
  /** The auto-away activity mark. */
  recordActivity(): void;
  clearAttention(): void;
}

type Handler = (payload: Record<string, unknown>) => unknown;

const quietly = (p: Promise<unknown>) => void p.catch(() => {});

export function hubHandlers(deps: HubDeps): Partial<Record<WindowEventName, Handler>> {
  const { core, groups } = deps;
  const { store, socket } = core;
  const markRead = createMarkReadLimiter(deps.markAsRead);

  async function chatSend(p: Record<string, unknown>) {
    const toUserId = num(p.toUserId);
    const body = text(p.body);
    const attachments = list(p.attachments).map((a) => withoutLocalPath(asObject(a) as unknown as Attachment));
    if (!toUserId || (body.trim() === "" && attachments.length === 0)) return;
    await deps.sends.send({ toUserId, body, attachments, clientMsgId: text(p.clientMsgId) });
  }

  async function chatRead(p: Record<string, unknown>) {
    const buddy = num(p.buddyUserId);
    if (!buddy) return;
    if (store.get().unreadCounts[buddy]) store.set((s) => ({ unreadCounts: { ...s.unreadCounts, [buddy]: 0 } }));
    // An open window sends this for every message it shows: written with the next held-back save.
    if (store.get().settings.profile.unreadCounts?.[buddy] !== 0) {
      core.updateSettings((s) => withSection(s, "profile", { unreadCounts: { ...s.profile.unreadCounts, [buddy]: 0 } }));
      core.saveSettingsSoon();
    }
    // Not before the buddy's catch-up has put what the server holds into the window, and not at all
    // when it could not.
    if (await deps.historyAnswers.mayMarkRead(buddy)) await markRead(buddy);
  }

  async function groupSend(p: Record<string, unknown>) {
    const sessionId = text(p.sessionId);
    const body = text(p.body);
    const clientMsgId = text(p.clientMsgId);
    console.log("[MainWindow] group:send event received:", sessionId, body.length, clientMsgId);
    if (sessionId === "" || body.trim() === "") {
      console.error("[MainWindow] group:send rejected: missing sessionId or body");
      quietly(emitTo(groupLabel(sessionId), E.GROUP_SEND_FAILED, { clientMsgId, error: "Missing session ID or message body" }));
      return;
    }
    await deps.sends.sendToGroup({ sessionId, body, clientMsgId });
  }

  return {
    [E.REQUEST_CACHED_MESSAGES]: (p) => {
      const buddy = num(p.buddyUserId);
      if (!buddy) return;
      const messages = store.get().settings.profile.cachedMessages?.[buddy] ?? [];
      quietly(emit(E.CACHED_MESSAGES, { buddyUserId: buddy, messages }));
    },
    [E.CLEAR_CACHED_MESSAGES]: async (p) => {
      const buddy = num(p.buddyUserId);
      if (!buddy) return;
      core.updateSettings((s) => withSection(s, "profile", { cachedMessages: { ...s.profile.cachedMessages, [buddy]: [] } }));
      core.saveSettingsSoon();
    },
    [E.REQUEST_CHAT_HISTORY]: async (p) => {
      await deps.historyAnswers.answer(p);
      // The window's first page: its own sends still waiting or failed follow.
      if (p.localOnly === true && !p.before) await deps.sends.announce(num(p.buddyUserId));
    },
    [E.REQUEST_GROUP_HISTORY]: async (p) => {
      const sessionId = text(p.sessionId).trim();
      if (!sessionId) return;
      const messages = await groups.loadGroupHistory(sessionId, num(p.limit) || DEFAULT_GROUP_HISTORY_REQUEST);
      // The user's own sends the batch holds are settled first; the window's waiting and failed sends follow.
      await deps.sends.confirmGroup(sessionId, messages).catch(() => {});
      quietly(emit(E.GROUP_HISTORY, { sessionId, messages }));
      await deps.sends.announceGroup(sessionId);
    },
    [E.CHAT_SEND]: chatSend,
    [E.CHAT_TYPING]: (p) => {
      const toUserId = num(p.toUserId);
      if (toUserId) socket.send(typingFrame(toUserId, Boolean(p.isTyping)));
    },
    [E.CHAT_NUDGE]: (p) => {
      const toUserId = num(p.toUserId);
      if (toUserId) socket.send(nudgeFrame(toUserId));
    },
    [E.USER_ACTIVE]: () => deps.recordActivity(),
    [E.OPEN_URL]: (p) => {
      const url = text(p.url).trim();
      if (url) quietly(invoke("open_url", { url }));
    },
    [E.CHAT_READ]: chatRead,
    [E.GROUP_READ]: async (p) => {
      const sessionId = text(p.sessionId).trim();
      if (!sessionId) return;
      if (store.get().groupUnreadCounts[sessionId]) {
        store.set((s) => {
          const { [sessionId]: _read, ...rest } = s.groupUnreadCounts;
          return { groupUnreadCounts: rest };
        });
      }
      // Not before the group's catch-up has put what the server holds into the window.
      if (await deps.historyAnswers.mayMarkGroupRead(sessionId)) quietly(deps.markGroupAsRead(sessionId));
    },
    [E.GROUP_SEND]: groupSend,
    [E.GROUP_LEAVE]: async (p) => {
      const sessionId = text(p.sessionId).trim();
      if (sessionId) await groups.leaveGroup(sessionId);
    },
    [E.GROUP_RENAME]: (p) => {
      const sessionId = text(p.sessionId);
      const name = text(p.name);
      if (sessionId && name.trim()) socket.send(renameGroupSessionFrame(sessionId, name));
    },
    [E.GROUP_JOIN]: (p) => {
      const sessionId = text(p.sessionId);
      if (sessionId) groups.joinGroupSession(sessionId);
    },
    [E.PRESENCE_REQUEST]: (p) => {
      const buddy = num(p.buddyUserId);
      if (buddy) quietly(emit(E.PRESENCE_UPDATE, presenceAnswer(core.presence.newest(buddy), buddy)));
    },
    [E.START_GROUP_CHAT]: (p) => {
      const ids = p.selectedUserIds;
      if (Array.isArray(ids) && ids.length >= 2) groups.createGroupSession(ids);
    },
    [E.ACTIVITY_CLEAR]: () => deps.clearAttention(),
  };
}

/** Registers every handler in the calling window; resolves with the removal of all of them. */
export async function registerHub(deps: HubDeps): Promise<UnlistenFn> {
  const handlers = hubHandlers(deps);
  const registered = await Promise.all(
    Object.entries(handlers).map(([name, handle]) =>
      listen(name, (event: Event<unknown>) => {
        Promise.resolve()
          .then(() => handle!(eventPayload(event)))
          .catch((error: unknown) => console.error(`[MainWindow] ${name} handler failed:`, error));
      }).catch(() => undefined),
    ),
  );
  return () => {
    for (const unlisten of registered) unlisten?.();
  };
}
