// What runs first in every window: the shell adapter, the language, then the one root the path selects.
import type { ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { initI18n, setPlatformAdapter } from "../shared";
import { desktopPlatformAdapter } from "../desktop";
import { ChatWindow } from "../chat";
import { GroupChatWindow, StartGroupChatWindow } from "../group";
import { AuthGate } from "./AuthGate";
import { ErrorBoundary } from "./ErrorBoundary";
import { selectRoot, type RootName } from "./routes";

const ROOTS: Record<RootName, ComponentType> = {
  startGroupChat: StartGroupChatWindow,
  groupChat: GroupChatWindow,
  chat: ChatWindow,
  main: AuthGate,
};

// First, so that a refused token raises "auth:required" from the very first request of any window.
setPlatformAdapter(desktopPlatformAdapter);
const i18n = initI18n();
const Root = ROOTS[selectRoot(window.location.pathname)];

createRoot(document.getElementById("root")!).render(
  <ErrorBoundary>
    <I18nextProvider i18n={i18n}>
      <Root />
    </I18nextProvider>
  </ErrorBoundary>,
);
