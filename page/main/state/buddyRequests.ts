// Asking for a buddy by IM ID, and answering the requests of others.
import { acceptBuddy, declineBuddy, requestBuddy } from "../../shared";
import type { Core } from "./core";
import type { Refresh } from "./refresh";

export const IM_ID_MISSING = "Please enter an IM ID (e.g. 483 921 774)";

/** Every run of white space made one blank, and none around. */
export const normalizeImId = (typed: string) => typed.replace(/\s+/g, " ").trim();

export interface BuddyRequestOps {
  addBuddy(): Promise<void>;
  acceptPendingRequest(userId: number): Promise<void>;
  declinePendingRequest(userId: number): Promise<void>;
}

export function createBuddyRequests(core: Core, refresh: Refresh): BuddyRequestOps {
  const { store } = core;
  return {
    async addBuddy() {
      core.clearBanner();
      const imId = normalizeImId(store.get().addBuddyValue);
      if (imId === "") {
        core.setBannerText(IM_ID_MISSING);
        return;
      }
      try {
        await requestBuddy(imId);
        store.set({ addBuddyOpen: false, addBuddyValue: "" });
        refresh.scheduleRefresh();
      } catch (error) {
        core.setBannerError(error, { actionKey: "actions.addBuddy" });
      }
    },
    async acceptPendingRequest(userId) {
      core.clearBanner();
      try {
        await acceptBuddy(userId);
        refresh.scheduleRefresh();
      } catch (error) {
        core.setBannerError(error, { actionKey: "actions.acceptBuddy" });
      }
    },
    async declinePendingRequest(userId) {
      core.clearBanner();
      try {
        await declineBuddy(userId);
      } catch (error) {
        core.setBannerError(error, { actionKey: "actions.declineBuddy" });
        return;
      }
      const left = await refresh.refreshAll();
      if (left.length === 0) store.set({ pendingOpen: false });
    },
  };
}
