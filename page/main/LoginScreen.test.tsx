import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initI18n, LAST_EMAIL_KEY } from "../shared";
import { DEFAULT_SETTINGS } from "../desktop";
import { installDesktopShell, type DesktopShell } from "../desktop/testShell";
import { LoginScreen, type LoginScreenProps } from "./LoginScreen";
import { canSubmit, planSubmit, type LoginFields, type LoginMode } from "./loginForm";

let shell: DesktopShell;

afterEach(() => {
  cleanup();
  shell?.dispose();
  localStorage.clear();
});

const AVATAR = "data:image/png;base64,iVBORw0KGgo=";

async function mount(props: Partial<LoginScreenProps> = {}) {
  const i18n = initI18n("en");
  const handlers = { onLogin: vi.fn<LoginScreenProps["onLogin"]>(async () => {}), onRegister: vi.fn<LoginScreenProps["onRegister"]>(async () => {}) };
  Object.assign(handlers, props);
  render(
    <I18nextProvider i18n={i18n}>
      <LoginScreen {...handlers} />
    </I18nextProvider>,
  );
  // The remembered-address lookup goes through the shell; wait until it has answered.
  await act(() => shell.settle());
  return handlers;
}

const emailField = () => screen.getByPlaceholderText("Email") as HTMLInputElement;
const passwordField = () => screen.getByPlaceholderText("Password");
const submitButton = (name = "Log in") => screen.getByRole("button", { name }) as HTMLButtonElement;
const type = (field: HTMLElement, value: string) => fireEvent.change(field, { target: { value } });
const heading = () => screen.getByRole("heading").textContent;

describe("LoginScreen start", () => {
  it("on a first run creates the settings file and offers sign-in and the invite toggle", async () => {
    shell = installDesktopShell();
    await mount();
    expect(shell.readJson("settings.json")).toEqual(DEFAULT_SETTINGS);
    expect(heading()).toBe("Log in");
    expect(screen.getByRole("button", { name: "Have an invite?" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Forget me" })).toBeNull();
    expect(screen.getByText("OL").getAttribute("aria-hidden")).toBe("true");
  });

  it.each([
    ["the typed address alone", "typed@example.test", "", "typed@example.test"],
    ["the signed-in address alone", "", "signed@example.test", "signed@example.test"],
    ["both, the typed one winning", "typed@example.test", "signed@example.test", "typed@example.test"],
  ])("welcomes back with %s", async (_name, typed, signedIn, shown) => {
    shell = installDesktopShell();
    shell.seed(["settings.json"], { profile: { lastLoginEmail: signedIn, cachedAvatarDataUrl: AVATAR } });
    if (typed) localStorage.setItem(LAST_EMAIL_KEY, typed);
    await mount();
    expect(heading()).toBe("Welcome back");
    expect(emailField().value).toBe(shown);
    expect(screen.getByRole("button", { name: "Forget me" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Have an invite?" })).toBeNull();
    expect((screen.getByAltText("Avatar") as HTMLImageElement).src).toBe(AVATAR);
  });

  it("in a window without file access uses the typed address alone", async () => {
    shell = installDesktopShell({ windows: ["chat-7"] });
    localStorage.setItem(LAST_EMAIL_KEY, "typed@example.test");
    await mount();
    expect(emailField().value).toBe("typed@example.test");
    expect(heading()).toBe("Welcome back");
    expect(screen.queryByAltText("Avatar")).toBeNull();
  });

  it("keeps every non-empty address typed, as typed, for the next start", async () => {
    shell = installDesktopShell();
    await mount();
    type(emailField(), "Ann@Example.test");
    type(emailField(), "");
    expect(localStorage.getItem(LAST_EMAIL_KEY)).toBe("Ann@Example.test");
    cleanup();
    await mount();
    expect(heading()).toBe("Welcome back");
  });
});

describe("LoginScreen form rules", () => {
  const fields = (email: string, password: string, displayName = "", inviteCode = ""): LoginFields => ({
    email,
    password,
    displayName,
    inviteCode,
  });

  it.each<[LoginMode, LoginFields, boolean, ReturnType<typeof planSubmit>]>([
    ["login", fields(" a@x.y ", " pw "), true, { kind: "login", email: "a@x.y", password: " pw " }],
    ["login", fields("   ", "pw"), false, { kind: "notice", key: "auth.pleaseEnterEmailAndPassword" }],
    ["login", fields("a@x.y", ""), false, { kind: "notice", key: "auth.pleaseEnterEmailAndPassword" }],
    ["login", fields("a@x.y", "   "), true, { kind: "login", email: "a@x.y", password: "   " }],
    ["register", fields("a@x.y", "pw", " Ann ", " c0de "), true, {
      kind: "register",
      email: "a@x.y",
      password: "pw",
      displayName: "Ann",
      inviteCode: "c0de",
    }],
    ["register", fields("a@x.y", "pw", "  ", "c0de"), false, { kind: "error", key: "auth.pleaseFillAllFields" }],
    ["register", fields("a@x.y", "pw", "Ann", ""), false, { kind: "error", key: "auth.pleaseFillAllFields" }],
  ])("%s with %j: enabled %s, submits %j", (mode, given, enabled, plan) => {
    expect(canSubmit(mode, given)).toBe(enabled);
    expect(planSubmit(mode, given)).toEqual(plan);
  });

  it("shows a notice in the login form and an error in the registration form", async () => {
    shell = installDesktopShell();
    const { onLogin, onRegister } = await mount();
    fireEvent.submit(submitButton().form!);
    expect(screen.getByRole("status").textContent).toBe("Please enter email and password.");
    fireEvent.click(screen.getByRole("button", { name: "Have an invite?" }));
    fireEvent.submit(submitButton("Create account").form!);
    expect(screen.getByRole("alert").textContent).toBe("Please fill all fields to register.");
    expect(onLogin).not.toHaveBeenCalled();
    expect(onRegister).not.toHaveBeenCalled();
  });

  it.each([
    ["login", "Can’t connect to the server to log in. Check your network and try again."],
    ["register", "Can’t connect to the server to create an account. Check your network and try again."],
  ])("translates a %s failure and keeps the fields", async (mode, shown) => {
    shell = installDesktopShell();
    const { onLogin, onRegister } = await mount();
    onLogin.mockRejectedValue(new Error("Failed to fetch"));
    onRegister.mockRejectedValue(new Error("Failed to fetch"));
    if (mode === "register") {
      fireEvent.click(screen.getByRole("button", { name: "Have an invite?" }));
      type(screen.getByPlaceholderText("Display name"), "Ann");
      type(screen.getByPlaceholderText("Invite code"), "c0de");
    }
    type(emailField(), "a@x.y");
    type(passwordField(), "pw");
    await act(async () => fireEvent.click(submitButton(mode === "login" ? "Log in" : "Create account")));
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(emailField().value).toBe("a@x.y");
    expect(mode === "login" ? onLogin : onRegister).toHaveBeenCalledTimes(1);
  });

  it("switches forms with the toggle, sending nothing and keeping the notice", async () => {
    shell = installDesktopShell();
    const { onLogin, onRegister } = await mount();
    type(emailField(), "a@x.y");
    fireEvent.submit(submitButton().form!);
    fireEvent.click(screen.getByRole("button", { name: "Have an invite?" }));
    expect(heading()).toBe("Create account");
    expect(screen.getByRole("status")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to login" }));
    expect(heading()).toBe("Log in");
    expect(emailField().value).toBe("a@x.y");
    expect([onLogin.mock.calls.length, onRegister.mock.calls.length]).toEqual([0, 0]);
  });
});

describe("LoginScreen forget me", () => {
  it("forgets both addresses and the picture and turns to registration", async () => {
    shell = installDesktopShell();
    shell.seed(["settings.json"], { profile: { lastLoginEmail: "signed@example.test", cachedAvatarDataUrl: AVATAR, nowPlayingText: "kept" } });
    localStorage.setItem(LAST_EMAIL_KEY, "typed@example.test");
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Forget me" }));
    await act(() => shell.settle());
    await waitFor(() => expect(heading()).toBe("Create account"));
    expect(localStorage.getItem(LAST_EMAIL_KEY)).toBeNull();
    expect(shell.readJson("settings.json")).toMatchObject({
      profile: { lastLoginEmail: "", cachedAvatarDataUrl: "", nowPlayingText: "kept" },
    });
    expect(emailField().value).toBe("");
    expect(screen.queryByAltText("Avatar")).toBeNull();
    expect(screen.getByRole("button", { name: "Back to login" })).toBeTruthy();
  });
});
