// The user's own presence (status choice, auto-away, status note, reports to the server) and the
// profile texts the header edits.
import { getMe, updateMe, type PresenceState, type StatusChoice } from "../../shared";
import type { AppSettings } from "../../desktop";
import { presenceReportFrame } from "../protocol";
import type { Core } from "./core";
import { withSection, type MainState } from "./mainState";

type Effective = MainState["effectiveStatus"];

/** The status note that goes with a state, from the settings' messages. */
export function presenceNoteFor(state: string, settings: AppSettings): string {
  const p = settings.presence;
  if (state === "away") return String(p.awayMessage || "Away").trim();
  if (state === "busy") return String(p.busyMessage || "Busy").trim();
  return String(p.onlineMessage ?? "").trim();
}

/** The state the header shows: the effective presence under "auto", else the choice itself. */
export const shownState = (s: Pick<MainState, "status" | "effectiveStatus">) => (s.status === "auto" ? s.effectiveStatus : s.status);

export interface OwnProfileOps {
  /** Sets the choice and the effective presence, and the note that goes with them. */
  applyStatus(status: StatusChoice | string, effective: Effective): void;
  sendPresenceReport(state: PresenceState, override?: { nowPlaying: string }): void;
  changeStatus(choice: StatusChoice | string): void;
  /** Auto-away: called at every idle check and at every activity. */
  onIdle(): void;
  onActivity(): void;
  changeAwayMessage(text: string): void;
  changeNowPlaying(text: string): void;
  changeDisplayName(text: string): Promise<void>;
}

/** `resetIdle` starts the auto-away idle time again. */
export function createOwnProfile(core: Core, resetIdle: () => void): OwnProfileOps {
  const { store, socket } = core;

  function applyStatus(status: StatusChoice | string, effective: Effective) {
    store.set((s) => ({
      status,
      effectiveStatus: effective,
      statusNote: presenceNoteFor(status === "auto" ? effective : status, s.settings),
    }));
  }

  function sendPresenceReport(state: PresenceState, override?: { nowPlaying: string }) {
    if (!socket.isOpen()) return;
    const s = store.get();
    const nowPlaying = override ? override.nowPlaying : s.nowPlayingText;
    socket.send(presenceReportFrame(state, s.statusNote, String(nowPlaying ?? "")));
  }

  function changeStatus(choice: StatusChoice | string) {
    if (choice === "auto") {
      applyStatus("auto", "online");
      resetIdle();
      sendPresenceReport("online");
      return;
    }
    const effective: Effective = choice === "online" || choice === "away" ? choice : "busy";
    applyStatus(choice, effective);
    sendPresenceReport(effective);
  }

  function autoAwayTo(target: Effective) {
    const s = store.get();
    if (s.status !== "auto" || s.effectiveStatus === target) return;
    applyStatus("auto", target);
    sendPresenceReport(target);
  }

  function changeAwayMessage(text: string) {
    store.set({ awayMessage: text });
    core.updateSettings((s) => withSection(s, "presence", { awayMessage: text }));
    core.scheduleSaveSettings();
    if (shownState(store.get()) !== "away") return;
    store.set({ statusNote: text.trim() || "Away" });
    sendPresenceReport("away");
  }

  function changeNowPlaying(text: string) {
    store.set({ nowPlayingText: text });
    core.updateSettings((s) => withSection(s, "profile", { nowPlayingText: text }));
    core.scheduleSaveSettings();
    sendPresenceReport(store.get().effectiveStatus, { nowPlaying: text });
  }

  async function changeDisplayName(text: string) {
    const name = text.trim();
    if (name === "" || name === store.get().me?.displayName) return;
    try {
      await updateMe(name);
      store.set({ me: await getMe() });
      sendPresenceReport(store.get().effectiveStatus);
    } catch (error) {
      core.setBannerError(error, { action: "update display name" });
    }
  }

  return {
    applyStatus,
    sendPresenceReport,
    changeStatus,
    onIdle: () => autoAwayTo("away"),
    onActivity: () => autoAwayTo("online"),
    changeAwayMessage,
    changeNowPlaying,
    changeDisplayName,
  };
}
