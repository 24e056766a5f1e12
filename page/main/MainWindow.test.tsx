import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { clearToken, i18n, initI18n, setPlatformAdapter, setToken } from "../shared";
import { WINDOW_EVENTS as E } from "../shared/windowEvents";
import { desktopPlatformAdapter } from "../desktop";
import { installDesktopShell, type DesktopShell } from "../desktop/testShell";
import { befriend } from "../group/testing/befriend";
import { createUser, findServerBinary } from "../testing/server";
import { MainWindow } from "./MainWindow";
import { peer } from "./testing/peer";
import { useServer } from "./testing/useServer";
import { testServer } from "./testing/addresses";
import { patiently } from "./testing/patience";

vi.mock("../shared/addresses", async (real) => (await import("./testing/addresses")).atTestServer(real));

let shell: DesktopShell;

beforeAll(() => {
  initI18n("en");
  setPlatformAdapter(desktopPlatformAdapter);
});

afterEach(async () => {
  cleanup();
  await shell?.settle();
  shell?.dispose();
  clearToken();
});

/** The main window signed in with `token`; gives its log-out callback. */
function showMainWindow(token: string) {
  setToken(token);
  const onLogout = vi.fn();
  render(
    <I18nextProvider i18n={i18n}>
      <MainWindow onLogout={onLogout} />
    </I18nextProvider>,
  );
  return onLogout;
}

describe.skipIf(!findServerBinary())("the signed-in main window against olva-server", () => {
  const serverOf = useServer((base) => (testServer.base = base));

  it("loads the lists, connects, answers the other windows and passes a received message on", async () => {
    const server = serverOf();
    const [ann, bob, cid] = [await createUser(server, "Ann"), await createUser(server, "Bob"), await createUser(server, "Cid")];
    await befriend(server, ann, bob);
    setToken(cid.token);
    await fetch(`${server.base}/buddies/request`, {
      method: "POST",
      headers: { Authorization: `Bearer ${cid.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ imId: ann.imId }),
    });
    shell = installDesktopShell({ windows: ["main", `chat-${bob.userId}`] });
    const onLogout = showMainWindow(ann.token);
    expect(screen.getByText("Loading…")).toBeTruthy();
    await screen.findByText(/Bob/, undefined, patiently);
    expect(screen.getByText("Cid")).toBeTruthy();
    expect(screen.getByText("Ann")).toBeTruthy();
    expect(screen.getByText("OLVA v0.2.0")).toBeTruthy();
    expect(screen.queryByText("Loading…")).toBeNull();

    await waitFor(async () => {
      const received = (await server.frames(ann.userId)).received.map((f) => f.type);
      expect(received.slice(0, 2)).toEqual(["HELLO", "PRESENCE_REPORT"]);
    }, patiently);

    // A conversation window asks for its buddy's presence and gets the answer.
    const chatLabel = `chat-${bob.userId}`;
    await waitFor(() => expect(shell.window("main")?.isListening(E.PRESENCE_REQUEST)).toBe(true), patiently);
    const chat = peer(shell, chatLabel);
    await chat.listen(E.PRESENCE_UPDATE, E.CHAT_RECV);
    await chat.emit(E.PRESENCE_REQUEST, { buddyUserId: bob.userId });
    await waitFor(
      () => expect(chat.received(E.PRESENCE_UPDATE)).toContainEqual(expect.objectContaining({ userId: bob.userId, state: "offline" })),
      patiently,
    );

    // Bob writes: the frame reaches the open conversation window and the settings keep it for later.
    await fetch(`${server.base}/messages`, {
      method: "POST",
      headers: { Authorization: `Bearer ${bob.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ toUserId: ann.userId, body: "hello Ann", attachments: [] }),
    });
    await waitFor(
      () => expect(chat.received(E.CHAT_RECV)).toEqual([expect.objectContaining({ fromUserId: bob.userId, body: "hello Ann" })]),
      patiently,
    );
    await waitFor(
      () =>
        expect(shell.readJson("settings.json")).toMatchObject({
          profile: { unreadCounts: { [bob.userId]: 1 }, cachedMessages: { [bob.userId]: [{ body: "hello Ann" }] } },
        }),
      patiently,
    );

    expect(onLogout).not.toHaveBeenCalled();
  });

  it("starts with malformed settings entries dropped, and a message from a buddy whose cached list was malformed is acknowledged", async () => {
    const server = serverOf();
    const [ann, bob] = [await createUser(server, "Ann"), await createUser(server, "Bob")];
    await befriend(server, ann, bob);
    shell = installDesktopShell({ windows: ["main"] });
    const kept = { memberUserIds: [bob.userId], memberNames: ["Kept group"], lastUsedTs: 1, useCount: 1 };
    shell.seed(["settings.json"], {
      profile: {
        recentGroups: [7, { memberUserIds: [3] }, { memberUserIds: 3, memberNames: ["x"] }, kept],
        cachedMessages: { [bob.userId]: 5 },
        unreadCounts: { [bob.userId]: { n: 1 } },
      },
    });
    const onLogout = showMainWindow(ann.token);
    await screen.findByText(/Bob/, undefined, patiently);
    expect(screen.getByText(/Kept group/)).toBeTruthy();
    await waitFor(async () => expect((await server.frames(ann.userId)).received.map((f) => f.type)).toContain("HELLO"), patiently);

    await fetch(`${server.base}/messages`, {
      method: "POST",
      headers: { Authorization: `Bearer ${bob.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ toUserId: ann.userId, body: "still there?", attachments: [] }),
    });
    await waitFor(async () => expect((await server.frames(ann.userId)).received.map((f) => f.type)).toContain("MSG_ACK"), patiently);
    await waitFor(
      () =>
        expect(shell.readJson("settings.json")).toMatchObject({
          profile: { unreadCounts: { [bob.userId]: 1 }, cachedMessages: { [bob.userId]: [{ body: "still there?" }] }, recentGroups: [kept] },
        }),
      patiently,
    );
    expect(shell.calls.some((c) => c.cmd === "plugin:window|request_user_attention" && c.args.value === "critical")).toBe(true);
    expect(onLogout).not.toHaveBeenCalled();
  });
});
