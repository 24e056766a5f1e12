import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useContext, useEffect } from "react";
import { I18nextProvider } from "react-i18next";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { clearToken, getToken, initI18n, setToken } from "../shared";
import { loadSettings, saveSettings } from "../desktop";
import { installDesktopShell, type DesktopShell } from "../desktop/testShell";
import { createUser, findServerBinary, startServer, type TestServer } from "../testing/server";
import type { MainWindowProps } from "./MainWindow";
import { AuthGate } from "./AuthGate";
import { AccountSwitchContext } from "./session";

const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../shared/addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

// Stands in for the main window: it loads the settings file as soon as it mounts, as the real one does.
const mounted = vi.hoisted(() => ({ lastLoginEmails: [] as string[], settings: [] as unknown[], mounts: 0 }));
vi.mock("./MainWindow", () => ({
  MainWindow({ onLogout }: MainWindowProps) {
    const switchAccount = useContext(AccountSwitchContext);
    useEffect(() => {
      mounted.mounts += 1;
      void loadSettings().then((settings) => {
        mounted.lastLoginEmails.push(settings.profile.lastLoginEmail);
        mounted.settings.push(settings);
      });
    }, []);
    return (
      <>
        <button type="button" onClick={() => onLogout()}>
          main window
        </button>
        <button type="button" onClick={() => onLogout({ error: new Error("Unexpected JSON reply from /buddies"), options: { actionKey: "actions.fetchBuddyList" } })}>
          start-up failed
        </button>
        <button type="button" onClick={() => switchAccount?.()}>
          another account signed in
        </button>
      </>
    );
  },
}));

let server: TestServer;
let shell: DesktopShell;

async function tearDown() {
  cleanup();
  await shell?.settle();
  shell?.dispose();
  clearToken();
  localStorage.clear();
  mounted.lastLoginEmails.length = 0;
  mounted.settings.length = 0;
  mounted.mounts = 0;
}

async function showGate(window = "main") {
  shell = installDesktopShell({ windows: [window] });
  render(
    <I18nextProvider i18n={initI18n("en")}>
      <AuthGate />
    </I18nextProvider>,
  );
  await act(() => shell.settle());
}

// The server hashes passwords, which takes a while on a busy machine.
const SERVER_WAIT = { timeout: 15000 };

async function signIn(email: string, password: string) {
  fireEvent.change(screen.getByPlaceholderText("Email"), { target: { value: email } });
  fireEvent.change(screen.getByPlaceholderText("Password"), { target: { value: password } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Log in" })));
}

describe.skipIf(!findServerBinary())("AuthGate against olva-server", () => {
  beforeAll(async () => {
    server = await startServer();
    base.url = server.base;
  });

  afterAll(async () => {
    await server?.stop();
  });

  afterEach(tearDown);

  it("records the address before the main window loads the settings, and logs out to a fresh screen", async () => {
    const user = await createUser(server);
    await showGate();
    await signIn(user.email, user.password);
    await waitFor(() => expect(mounted.lastLoginEmails).toEqual([user.email]), SERVER_WAIT);
    expect(getToken()).not.toBeNull();

    fireEvent.click(screen.getByText("main window"));
    expect(getToken()).toBeNull();
    await act(() => shell.settle());
    expect(screen.getByRole("heading").textContent).toBe("Welcome back");
  });

  it("shows a refused sign-in in the form and records nothing", async () => {
    const user = await createUser(server);
    await showGate();
    await signIn(user.email, "wrong password");
    await waitFor(() => expect(screen.getByRole("alert").textContent).not.toBe(""), SERVER_WAIT);
    expect(screen.queryByText("main window")).toBeNull();
    expect(getToken()).toBeNull();
    expect(shell.readJson("settings.json")).toMatchObject({ profile: { lastLoginEmail: "" } });
  });

  it("registers with an invite code without recording the address", async () => {
    await showGate();
    fireEvent.click(screen.getByRole("button", { name: "Have an invite?" }));
    const fill = (placeholder: string, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
    fill("Email", "new.user@example.test");
    fill("Password", "pw 123");
    fill("Display name", "New User");
    fill("Invite code", await server.invite());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create account" })));
    await waitFor(() => expect(mounted.lastLoginEmails).toEqual([""]), SERVER_WAIT);
    expect(getToken()).not.toBeNull();
  });

  it("keeps one account's data its own: the same account finds it again, the next finds none and none of its windows", async () => {
    const [ann, bob] = [await createUser(server), await createUser(server)];
    await showGate("main");
    const signInAs = async (user: { email: string; password: string }) => {
      const before = mounted.settings.length;
      await signIn(user.email, user.password);
      await waitFor(() => expect(mounted.settings).toHaveLength(before + 1), SERVER_WAIT);
      return mounted.settings.at(-1) as { profile: Record<string, unknown> };
    };
    // Logged out without the sign-out button (the server was gone too long): the windows stay.
    const logOut = async () => {
      fireEvent.click(screen.getByText("main window"));
      await act(() => shell.settle());
    };

    expect((await signInAs(ann)).profile).toMatchObject({ ...NO_ACCOUNT_DATA, accountUserId: ann.userId });
    shell.open("chat-7");
    shell.open("group-s1");
    // What Ann's main window keeps in the file while she uses it.
    const file = await loadSettings();
    await saveSettings({ ...file, profile: { ...file.profile, ...ACCOUNT_DATA } });
    await logOut();
    expect((await signInAs(ann)).profile).toMatchObject(ACCOUNT_DATA);
    expect(shell.labels()).toEqual(["main", "chat-7", "group-s1"]);
    await logOut();
    expect((await signInAs(bob)).profile).toMatchObject({ ...NO_ACCOUNT_DATA, accountUserId: bob.userId });
    expect(shell.readJson("settings.json")).toMatchObject({ profile: NO_ACCOUNT_DATA });
    expect(shell.labels()).toEqual(["main"]);
  });

  it("in any window but the main one stores the token, then closes that window instead of opening a main window", async () => {
    const user = await createUser(server);
    setToken("a token stored by the main window");
    await showGate("chat-7");
    expect(screen.getByRole("heading")).toBeTruthy();
    await signIn(user.email, user.password);
    await waitFor(() => expect(shell.window("chat-7")).toBeUndefined(), SERVER_WAIT);
    expect(getToken()).not.toBe("a token stored by the main window");
    expect(getToken()).not.toBeNull();
    expect(mounted.lastLoginEmails).toEqual([]);
  });
});

describe("AuthGate when the main window ends the session itself", () => {
  afterEach(tearDown);

  it("signs out, and the sign-in screen says why; a sign-out of the user's own says nothing", async () => {
    setToken("a token");
    await showGate();
    await act(async () => fireEvent.click(screen.getByText("start-up failed")));
    expect(getToken()).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("Something went wrong while trying to fetch the buddy list. Try again.");

    setToken("a token");
    cleanup();
    await showGate();
    await act(async () => fireEvent.click(screen.getByText("main window")));
    expect(getToken()).toBeNull();
    expect(screen.getByRole("heading")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

// A session token as the server makes them: only its payload's user id is read here.
const tokenOf = (userId: number) => `h.${btoa(JSON.stringify({ sub: userId })).replace(/=+$/, "")}.s`;

const ACCOUNT_DATA = {
  cachedAvatarDataUrl: "data:image/png;base64,AA",
  unreadCounts: { 3: 2 },
  cachedMessages: { 3: [{ body: "secret", ts: 1 }] },
  recentGroups: [{ memberUserIds: [3, 4], memberNames: ["C", "D"], lastUsedTs: 1, useCount: 1 }],
};
const NO_ACCOUNT_DATA = { cachedAvatarDataUrl: "", unreadCounts: {}, cachedMessages: {}, recentGroups: [] };

describe("AuthGate when another account signs in again", () => {
  afterEach(tearDown);

  function renderGate() {
    render(
      <I18nextProvider i18n={initI18n("en")}>
        <AuthGate />
      </I18nextProvider>,
    );
  }

  it("after a re-login as another account mounts a fresh main window on emptied data, with every other window closed", async () => {
    setToken(tokenOf(5));
    shell = installDesktopShell({ windows: ["main", "chat-7", "group-s1"] });
    shell.seed(["settings.json"], {
      presence: { awayMessage: "Lunch" },
      profile: { language: "da", lastLoginEmail: "first@example.test", ...ACCOUNT_DATA, accountUserId: 5 },
    });
    renderGate();
    await waitFor(() => expect(mounted.mounts).toBe(1));

    setToken(tokenOf(6));
    await act(async () => fireEvent.click(screen.getByText("another account signed in")));
    await waitFor(() => expect(mounted.mounts).toBe(2));
    await act(() => shell.settle());
    expect(shell.labels()).toEqual(["main"]);
    expect(getToken()).toBe(tokenOf(6));
    // The away message was the first account's; the language is the machine's.
    expect(mounted.settings.at(-1)).toMatchObject({
      presence: { awayMessage: "AFK" },
      profile: { language: "da", ...NO_ACCOUNT_DATA, accountUserId: 6 },
    });
  });
});
