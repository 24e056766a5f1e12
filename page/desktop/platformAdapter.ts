// The desktop implementation of the shared core's PlatformAdapter. The program calls only `emit`.
import { localFileUrl } from "@velmo/core";
import { emit, listen } from "@velmo/event";
import type { PlatformAdapter, PlatformStorage } from "../shared";
import { playUiSound } from "./sounds";

const noStorage: PlatformStorage = {
  getJSON: async () => null,
  setJSON: async () => {},
  listKeys: async () => [],
  remove: async () => {},
};

export const desktopPlatformAdapter: PlatformAdapter = {
  convertAssetUrl: (path) => localFileUrl(path),
  /** To every window, this one included; rejects with the shell's error when the shell refuses. */
  emit: (event, payload) => emit(event, payload),
  listen: (event, handler) => listen(event, (e) => handler(e.payload)),
  getStorage: async () => null,
  setStorage: async () => {},
  openChatWindow: () => {},
  closeChatWindow: () => {},
  playSound: (name) => void playUiSound(name),
  isDesktopShell: true,
  isWeb: false,
  storage: noStorage,
};
