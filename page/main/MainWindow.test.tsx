import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { clearToken, i18n, initI18n, setPlatformAdapter, setToken } from "../shared";
import { WINDOW_EVENTS as E } from "../shared/windowEvents";
import { desktopPlatformAdapter } from "../desktop";
import { installDesktopShell, type DesktopShell } from "../desktop/testShell";
import { befriend } from "../group/testing/befriend";
import { createUser, findServerBinary, type SocketFrame, type TestUser } from "../testing/server";
import { MainWindow } from "./MainWindow";
import { buddySubtitle } from "./panels/buddyList";
import { REFRESH_DELAY_MS } from "./state/refresh";
import { peer } from "./testing/peer";
import { useServer } from "./testing/useServer";
import { testServer } from "./testing/addresses";
import { patiently } from "./testing/patience";

vi.mock("../shared/addresses", async (real) => (await import("./testing/addresses")).atTestServer(real));
// Each buddy row works out its subtitle once per drawing: the count of calls is the count of rows drawn.
vi.mock("./panels/buddyList", async (real) => {
  const actual = await real<typeof import("./panels/buddyList")>();
  return { ...actual, buddySubtitle: vi.fn(actual.buddySubtitle) };
});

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
  vi.restoreAllMocks();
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

const BUDDIES = 200;
const presenceFrame = (userId: number, state: string): SocketFrame => ({
  type: "PRESENCE_UPDATE",
  data: { userId, state, note: "", nowPlaying: "", avatarVersion: 1, device: "desktop", transitionToOnline: state === "online" },
});

/** The buddy rows (buttons that start with a presence mark) showing `mark`. */
const rowsMarked = (mark: string) => [...document.querySelectorAll("button")].filter((b) => b.textContent?.startsWith(mark));

const rowOf = (name: string) => [...document.querySelectorAll("button")].find((b) => b.textContent?.includes(` ${name} `));

describe.skipIf(!findServerBinary())("the main window with a long buddy list under frame storms", () => {
  const serverOf = useServer((base) => (testServer.base = base));

  /** Ann signed in with `count` buddies, the whole list shown and the socket open. */
  async function signedIn(count: number): Promise<{ ann: TestUser; buddies: { userId: number; displayName: string }[] }> {
    const server = serverOf();
    const ann = await createUser(server, "Ann");
    const buddies = await server.addBuddies(ann.userId, count);
    shell = installDesktopShell({ windows: ["main"] });
    showMainWindow(ann.token);
    await screen.findByText(buddies.at(-1)!.displayName, undefined, patiently);
    await waitFor(async () => expect((await server.frames(ann.userId)).received.map((f) => f.type)).toContain("PRESENCE_REPORT"), patiently);
    return { ann, buddies };
  }

  it("draws only the row of the buddy whose presence changed, and a storm in far fewer drawings than frames", async () => {
    const server = serverOf();
    const { ann, buddies } = await signedIn(BUDDIES);
    const rowsDrawn = vi.mocked(buddySubtitle);
    // Silent, so that printing the logs does not spread the storm out.
    const listDrawn = vi.spyOn(console, "log").mockImplementation(() => {});
    const listDrawings = () => listDrawn.mock.calls.filter((args) => args[0] === "[BuddyList] Rendering with presence:").length;

    rowsDrawn.mockClear();
    await server.sendFrames(ann.userId, [presenceFrame(buddies[7].userId, "away")]);
    await waitFor(() => expect(rowOf(buddies[7].displayName)?.textContent).toContain("(Away)"), patiently);
    expect(rowsDrawn).toHaveBeenCalledTimes(1);

    // Every buddy comes online, then goes away: two frames each.
    rowsDrawn.mockClear();
    listDrawn.mockClear();
    const storm = [...buddies.map((b) => presenceFrame(b.userId, "online")), ...buddies.map((b) => presenceFrame(b.userId, "away"))];
    await server.sendFrames(ann.userId, storm);
    await waitFor(() => expect(rowsMarked("🟡")).toHaveLength(BUDDIES), patiently);
    // The storm's entries are applied together, each time drawing only the rows whose buddy changed.
    expect(listDrawings()).toBeLessThan(storm.length / 2);
    expect(rowsDrawn.mock.calls.length).toBeLessThanOrEqual(storm.length);
  });

  it("fetches the group session list a few times, not once a frame, for 500 membership frames", async () => {
    const server = serverOf();
    const { ann, buddies } = await signedIn(1);
    vi.spyOn(console, "log").mockImplementation(() => {});
    const fetched = vi.spyOn(globalThis, "fetch");
    const groupListFetches = () => fetched.mock.calls.filter(([url]) => String(url).endsWith("/group-sessions")).length;

    // Joins of sessions without participants: frames that do nothing but ask for the list again.
    const storm: SocketFrame[] = Array.from({ length: 500 }, (_, i) => ({ type: "GROUP_SESSION_JOINED", data: { sessionId: `s${i}`, participants: [] } }));
    // A presence frame after the storm shows when the window has handled all of it.
    await server.sendFrames(ann.userId, [...storm, presenceFrame(buddies[0].userId, "busy")]);
    await waitFor(() => expect(rowOf(buddies[0].displayName)?.textContent).toContain("(Busy)"), patiently);
    await waitFor(() => expect(groupListFetches()).toBeGreaterThan(0), patiently);
    // Long enough for a queued fetch to have started too.
    await new Promise((resolve) => setTimeout(resolve, 4 * REFRESH_DELAY_MS));
    // The frames may arrive over several socket reads, and each adds at most one running and one
    // queued fetch (the dispatcher's own test holds it to exactly two): one fetch a frame was 501.
    expect(groupListFetches()).toBeLessThan(storm.length / 50);
  });
});
