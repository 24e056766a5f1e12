// The frame dispatcher's dependencies that the shell and the desktop layer serve as they are.
import { emit, emitTo } from "@velmo/event";
import { Window } from "@velmo/window";
import { listGroupSessions } from "../../shared";
import { cacheAttachment, playUiSound } from "../../desktop";
import type { FrameDispatcherDeps } from "./dispatcher";

type ShellDeps = Pick<FrameDispatcherDeps, "emit" | "emitTo" | "isWindowFocused" | "cacheAttachment" | "playSound" | "listGroupSessions">;

export const shellFrameDeps: ShellDeps = {
  emit: (event, payload) => emit(event, payload),
  emitTo: (label, event, payload) => emitTo(label, event, payload),
  async isWindowFocused(label) {
    const found = await Window.getByLabel(label);
    return found ? found.isFocused() : false;
  },
  cacheAttachment: (attachment) => cacheAttachment(attachment),
  playSound: (kind) => playUiSound(kind),
  listGroupSessions: () => listGroupSessions(),
};
