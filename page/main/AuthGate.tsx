import { useCallback, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { isInShell } from "@velmo/core";
import { getCurrentWindow } from "@velmo/window";
import { clearToken, getToken, login, registerInviteOnly } from "../shared";
import { LoginScreen } from "./LoginScreen";
import { MainWindow } from "./MainWindow";
import { recordLoginEmail } from "./rememberedEmail";
import type { SignOutReason } from "./signOutReason";
import { accountOf, AccountSwitchContext, claimAccountData, closeOtherWindows } from "./session/accountSwitch";

/** Only this window holds the signed-in main window: a second one would answer every window twice. */
export const MAIN_LABEL = "main";

function currentLabel(): string {
  try {
    return isInShell() ? getCurrentWindow().label : MAIN_LABEL;
  } catch {
    return MAIN_LABEL;
  }
}

async function closeThisWindow(): Promise<void> {
  try {
    await getCurrentWindow().close();
  } catch {
    // Outside the shell there is nothing to close.
  }
}

/** The main route: the main window while a token is stored, else the sign-in screen. */
export function AuthGate() {
  const [isMain] = useState(() => currentLabel() === MAIN_LABEL);
  const [token, setToken] = useState<string | null>(() => (isMain ? getToken() : null));
  // A new key mounts a fresh main window; null while one account's session is being taken down. A main
  // window started on a stored session checks the settings file's account itself, as it loads it.
  const [mountKey, setMountKey] = useState<number | null>(0);
  const mounts = useRef(0);
  const mountFresh = useCallback(() => {
    mounts.current += 1;
    setMountKey(mounts.current);
  }, []);

  const signedIn = useCallback(
    async (newToken: string, email: string | null) => {
      if (!isMain) {
        await closeThisWindow();
        return;
      }
      // In the file before the main window loads it, which it does as soon as it mounts.
      if (email !== null) await recordLoginEmail(email);
      // Windows left open by a session that ended without a sign-out (the server was gone too long).
      if (await claimAccountData(await accountOf(newToken))) await closeOtherWindows();
      setToken(newToken);
      mountFresh();
    },
    [isMain, mountFresh],
  );

  const onLogin = useCallback(
    async (email: string, password: string) => signedIn(await login(email, password), email),
    [signedIn],
  );
  const onRegister = useCallback(
    async (email: string, password: string, displayName: string, inviteCode: string) =>
      signedIn(await registerInviteOnly(email, password, displayName, inviteCode), null),
    [signedIn],
  );

  // Why the main window ended the session, shown by the sign-in screen that follows.
  const [signOutReason, setSignOutReason] = useState<SignOutReason | null>(null);
  const onLogout = useCallback((reason?: SignOutReason) => {
    clearToken();
    setSignOutReason(reason ?? null);
    setToken(null);
    setMountKey(null);
  }, []);

  const switchAccount = useCallback(() => {
    // The first account's main window is gone, its clean-up run, before its settings are emptied.
    flushSync(() => setMountKey(null));
    void (async () => {
      const next = getToken();
      await claimAccountData(await accountOf(next));
      await closeOtherWindows();
      setToken(next);
      mountFresh();
    })();
  }, [mountFresh]);

  if (!token) return <LoginScreen onLogin={onLogin} onRegister={onRegister} signedOutBecause={signOutReason} />;
  if (mountKey === null) return null;
  return (
    <AccountSwitchContext.Provider value={switchAccount}>
      <MainWindow key={mountKey} onLogout={onLogout} />
    </AccountSwitchContext.Provider>
  );
}
