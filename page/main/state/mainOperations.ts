// Every operation of the main window, built once per mount over its state and its socket.
import { getAllWindows, getCurrentWindow } from "@velmo/window";
import { createGroupSessions, type GroupSessionOps } from "../windows/groupSessions";
import { createWindowOps, type WindowOps } from "../windows/openWindows";
import { createAttention } from "./attention";
import { createAvatar, type AvatarOps } from "./avatar";
import { createBuddyRequests, type BuddyRequestOps } from "./buddyRequests";
import { createCore, type Core, type MainContext } from "./core";
import { createLanguage, type LanguageOps } from "./language";
import { createOwnProfile, type OwnProfileOps } from "./ownProfile";
import { createRefresh, type Refresh } from "./refresh";

export interface MainOperations
  extends OwnProfileOps,
    LanguageOps,
    Omit<AvatarOps, "dispose">,
    BuddyRequestOps,
    GroupSessionOps,
    WindowOps,
    Refresh {
  core: Core;
  requestAttention(): Promise<void>;
  clearAttention(): Promise<void>;
  /**
   * The clean-up at removal: no pending save is written, no presence entry applied, no refresh runs,
   * the avatar URL is revoked.
   */
  dispose(): void;
}

export interface MainOperationsContext extends MainContext {
  getOwnerId(): number;
  /** Starts the auto-away idle time again. */
  resetIdle(): void;
}

export function createMainOperations(ctx: MainOperationsContext): MainOperations {
  const core = createCore(ctx);
  const refresh = createRefresh(core);
  const avatar = createAvatar(core);
  const attention = createAttention({ allWindows: getAllWindows, currentWindow: getCurrentWindow });
  // The window operations and the group sessions call each other; the first is bound on first use.
  let windows: WindowOps | undefined;
  const groups = createGroupSessions(core, {
    getOwnerId: ctx.getOwnerId,
    refreshAll: () => refresh.refreshAll(),
    closeGroupWindow: (sessionId) => windows!.closeGroupWindow(sessionId),
  });
  windows = createWindowOps(core, groups);
  return {
    core,
    ...refresh,
    ...createLanguage(core),
    ...createOwnProfile(core, ctx.resetIdle),
    loadMyAvatar: avatar.loadMyAvatar,
    pickDefaultAvatar: avatar.pickDefaultAvatar,
    uploadAvatar: avatar.uploadAvatar,
    ...createBuddyRequests(core, refresh),
    ...groups,
    ...windows,
    requestAttention: attention.request,
    clearAttention: attention.clear,
    dispose() {
      core.cancelPendingSave();
      core.presence.cancel();
      refresh.cancelScheduled();
      avatar.dispose();
    },
  };
}
