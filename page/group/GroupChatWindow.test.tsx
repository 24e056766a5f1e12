import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { clearToken, initI18n, setToken } from "../shared";
import { WINDOW_EVENTS as E } from "../shared/windowEvents";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../testing/server";
import { goToLogin } from "./goToLogin";
import { GroupChatWindow } from "./GroupChatWindow";
import { befriend } from "./testing/befriend";
import { emittedBy, mainSide, settle, type MainSide } from "./testing/mainSide";
import { renderWithStrings } from "./testing/withStrings";

const base = vi.hoisted(() => ({ url: "" }));
const meRequests = vi.hoisted(() => [] as Promise<unknown>[]);
vi.mock("../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../shared/addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));
// The real request, recorded so that a test can wait until the window knows who the user is.
vi.mock("../shared", async (importOriginal) => {
  const real = await importOriginal<typeof import("../shared")>();
  return {
    ...real,
    getMe: () => {
      const request = real.getMe();
      meRequests.push(request.catch(() => {}));
      return request;
    },
  };
});
// jsdom plays no audio: the sounds are only counted.
vi.mock("../desktop", () => ({ installAudioUnlock: vi.fn(), playUiSound: vi.fn(async () => {}) }));
vi.mock("./goToLogin", () => ({ goToLogin: vi.fn() }));

const LABEL = "group-s1";
const START = [E.GROUP_WINDOW_READY, E.GROUP_JOIN, E.REQUEST_GROUP_HISTORY, E.GROUP_READ];
const GROUP_LISTENS = [
  E.GROUP_HISTORY,
  E.GROUP_MESSAGE,
  E.GROUP_PARTICIPANT_STATE,
  E.GROUP_PARTICIPANT_JOINED,
  E.GROUP_PARTICIPANT_LEFT,
  E.GROUP_RENAMED,
  E.PRESENCE_UPDATE,
  E.GROUP_SEND_FAILED,
  E.GROUP_SENT,
  E.GROUP_PENDING,
];

let server: TestServer;
let me: TestUser;
let shell: FakeShell;
let main: MainSide;

async function openWindow(query = "?sessionId=s1&name=Group%20Chat", label = LABEL) {
  window.history.replaceState(null, "", `/group-chat${query}`);
  shell = installShell({ windows: ["main", label] });
  shell.as(label);
  main = mainSide(shell);
  const view = renderWithStrings(<GroupChatWindow />);
  await settle(shell);
  await act(async () => {
    await Promise.all(meRequests);
  });
  return view;
}

const toGroup = (event: string, payload: Record<string, unknown>) => main.emitTo(LABEL, event, { sessionId: "s1", ...payload });
const member = (userId: number, name: string, extra: Record<string, unknown> = {}) =>
  toGroup(E.GROUP_PARTICIPANT_STATE, { userId, name, status: "active", role: "member", ...extra });
const sendButton = () => screen.getByRole("button", { name: /^(Send|🎃)$/ }) as HTMLButtonElement;
const composer = () => screen.getByPlaceholderText("Type a message…") as HTMLTextAreaElement;
const bodies = () => screen.queryAllByTestId("message-body").map((b) => b.textContent);
const systemLines = () => screen.queryAllByTestId("system-line").map((l) => l.textContent);
const sent = (name: string) => emittedBy(shell, LABEL, [name]).map((e) => e.payload);

describe.skipIf(!findServerBinary())("GroupChatWindow", () => {
  beforeAll(async () => {
    server = await startServer();
    base.url = server.base;
    me = await createUser(server, "Me");
  });
  afterAll(async () => {
    await server?.stop();
  });
  beforeEach(() => setToken(me.token));
  afterEach(() => {
    cleanup();
    shell?.dispose();
    clearToken();
    meRequests.length = 0;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  describe("start", () => {
    it("announces itself only once every listener is registered, so the main window's first answers arrive", async () => {
      let release!: () => void;
      const gate = new Promise<void>((resolve) => (release = resolve));
      window.history.replaceState(null, "", "/group-chat?sessionId=s1&name=Group%20Chat");
      shell = installShell({ windows: ["main", LABEL] });
      shell.as(LABEL);
      shell.intercept("plugin:event|listen", async (_args, { window: from, next }) => {
        if (from === LABEL) await gate;
        return next();
      });
      main = mainSide(shell);
      // The main window answers "group:window-ready" at once, as its opening does.
      await main.listen(E.GROUP_WINDOW_READY, () => {
        void main.post(LABEL, E.GROUP_PARTICIPANT_STATE, { sessionId: "s1", userId: 7, name: "Ann", status: "active", role: "creator" });
        void main.post(LABEL, E.GROUP_HISTORY, { sessionId: "s1", messages: [{ id: "h1", fromUserId: 7, fromName: "Ann", body: "hello", ts: 5 }] });
      });

      renderWithStrings(<GroupChatWindow />);
      // Not settle(): the held registrations would never let it end.
      await act(async () => {
        for (let i = 0; i < 50; i++) await Promise.resolve();
      });
      expect(emittedBy(shell, LABEL, [E.GROUP_WINDOW_READY])).toEqual([]);

      release();
      await settle(shell);
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      await settle(shell);

      const listened = shell.calls
        .filter((c) => c.window === LABEL && c.cmd === "plugin:event|listen" && GROUP_LISTENS.includes(c.args.event as never))
        .map((c) => c.args.event);
      expect(listened).toEqual(GROUP_LISTENS);
      expect(emittedBy(shell, LABEL, START).map((e) => [e.event, e.payload])).toEqual([
        [E.GROUP_READ, { sessionId: "s1" }],
        [E.GROUP_WINDOW_READY, { sessionId: "s1" }],
        [E.GROUP_JOIN, { sessionId: "s1" }],
        [E.REQUEST_GROUP_HISTORY, { sessionId: "s1", limit: 300 }],
      ]);
      expect(screen.getByTestId("participant-strip").textContent).toBe("In chat:Ann");
      expect(bodies()).toEqual(["hello"]);
    });

    it("without a session id sends no start events and takes no event of a session", async () => {
      await openWindow("?name=Trip", "group-");
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      shell.focus("group-");
      await settle(shell);
      expect(emittedBy(shell, "group-", START)).toEqual([]);
      await main.emit(E.GROUP_MESSAGE, { sessionId: "s1", msgId: "m1", fromUserId: 7, fromName: "Ann", body: "hi", ts: 1 });
      expect(bodies()).toEqual([]);
      expect(screen.getByRole("heading", { name: "Trip" })).toBeTruthy();
    });

    it("ignores another session's events and merges history replays without repeats", async () => {
      await openWindow();
      await main.emitTo(LABEL, E.GROUP_PARTICIPANT_STATE, { sessionId: "s2", userId: 7, name: "Ann" });
      await main.emitTo(LABEL, E.GROUP_MESSAGE, { sessionId: "s2", msgId: "x", body: "other", ts: 1 });
      const history = [
        { id: "a", fromName: "Ann", body: "one", ts: 10 },
        { id: "c", fromName: "Ann", body: "three", ts: 30 },
      ];
      await toGroup(E.GROUP_HISTORY, { messages: history });
      await main.emit(E.GROUP_HISTORY, { sessionId: "s1", messages: [...history, { id: "b", fromName: "Bo", body: "two", ts: 20 }] });
      expect(bodies()).toEqual(["one", "two", "three"]);
      expect(screen.getByTestId("participant-strip").textContent).toBe("In chat:...");
    });
  });

  describe("sending", () => {
    it("shows the user's own message waiting until its echo comes back, then once", async () => {
      vi.spyOn(document, "hasFocus").mockReturnValue(true);
      await openWindow();
      fireEvent.change(composer(), { target: { value: "  hi all  " } });
      fireEvent.keyDown(composer(), { key: "Enter" });
      await settle(shell);

      const [payload] = sent(E.GROUP_SEND) as Record<string, unknown>[];
      expect(payload).toEqual({ sessionId: "s1", body: "hi all", clientMsgId: expect.stringMatching(/^[0-9a-f-]{36}$/) });
      expect(bodies()).toEqual(["hi all"]);
      expect(screen.getByText("Sending…")).toBeTruthy();
      expect(composer().value).toBe("");

      const reads = sent(E.GROUP_READ).length;
      await toGroup(E.GROUP_MESSAGE, { msgId: "m1", fromUserId: me.userId, fromName: "Me", body: "hi all", ts: 100 });
      expect(bodies()).toEqual(["hi all"]);
      expect(screen.queryByText("Sending…")).toBeNull();
      expect(sent(E.GROUP_READ)).toHaveLength(reads);

      await toGroup(E.GROUP_MESSAGE, { fromUserId: 7, fromName: "Ann", body: "welcome", ts: 50 });
      await toGroup(E.GROUP_MESSAGE, { msgId: "m1", fromUserId: me.userId, body: "hi all", ts: 100 });
      expect(bodies()).toEqual(["welcome", "hi all"]);
      expect(sent(E.GROUP_READ)).toHaveLength(reads + 1);
      const { playUiSound } = await import("../desktop");
      expect(vi.mocked(playUiSound).mock.calls).toEqual([["new_message"], ["new_message"], ["new_message"]]);
    });

    it("a send waits visibly until the server's copy comes, which takes its row's place once", async () => {
      await openWindow();
      fireEvent.change(composer(), { target: { value: "  hi  " } });
      fireEvent.click(sendButton());
      await settle(shell);
      expect(composer().value).toBe("");
      expect(bodies()).toEqual(["hi"]);
      expect(screen.getByText("Sending…")).toBeTruthy();
      const { clientMsgId } = sent(E.GROUP_SEND).at(-1) as { clientMsgId: string };

      const copy = { msgId: "m1", fromUserId: me.userId, fromName: "Me", body: "hi", ts: Date.now() };
      await toGroup(E.GROUP_MESSAGE, copy);
      await toGroup(E.GROUP_SENT, { ...copy, clientMsgId });
      expect(bodies()).toEqual(["hi"]);
      expect(screen.queryByText("Sending…")).toBeNull();
    });

    it.each([
      ["its echo", E.GROUP_MESSAGE, "", ""],
      ["the main window's word", E.GROUP_SENT, "", ""],
      ["its echo, the text changed meanwhile", E.GROUP_MESSAGE, "lost? and more", "lost? and more"],
    ])("a failure shown, then the server's copy by %s: one sent row, the failure and the text given back taken back", async (_, event, typed, left) => {
      await openWindow();
      vi.spyOn(console, "error").mockImplementation(() => {});
      fireEvent.change(composer(), { target: { value: "lost?" } });
      fireEvent.click(sendButton());
      await settle(shell);
      const { clientMsgId } = sent(E.GROUP_SEND).at(-1) as { clientMsgId: string };
      await toGroup(E.GROUP_SEND_FAILED, { clientMsgId, error: "Send failed" });
      expect(screen.getByRole("alert").textContent).toBe("Send failed");
      expect(screen.getAllByText("Send failed")).toHaveLength(2);
      expect(composer().value).toBe("lost?");
      if (typed) fireEvent.change(composer(), { target: { value: typed } });

      await toGroup(event, { clientMsgId, msgId: "m1", fromUserId: me.userId, fromName: "Me", body: "lost?", ts: Date.now() });
      expect(bodies()).toEqual(["lost?"]);
      expect(screen.queryByText("Send failed")).toBeNull();
      expect(composer().value).toBe(left);
    });

    it("a window that opens shows its sends still waiting and failed, the failed one's text in the composer", async () => {
      await openWindow();
      await toGroup(E.GROUP_PENDING, {
        sends: [
          { clientMsgId: "c1", body: "still out", ts: Date.now() - 2000, state: "sending" },
          { clientMsgId: "c2", body: "never arrived", ts: Date.now() - 1000, state: "failed" },
        ],
      });
      expect(bodies()).toEqual(["still out", "never arrived"]);
      expect(screen.getByText("Sending…")).toBeTruthy();
      expect(composer().value).toBe("never arrived");
      await toGroup(E.GROUP_SENT, { clientMsgId: "c2", msgId: "m2", fromUserId: me.userId, fromName: "Me", body: "never arrived", ts: Date.now() });
      expect(composer().value).toBe("");
    });

    it.each([
      ["en", "Not connected to server"],
      ["da", "Ikke forbundet til serveren"],
    ])("in %s gives the text of a refused send back and says why", async (language, why) => {
      await openWindow();
      vi.spyOn(console, "error").mockImplementation(() => {});
      await act(() => initI18n(language).changeLanguage(language));
      const field = screen.getByRole("textbox") as HTMLTextAreaElement;
      const sendNow = async (value: string) => {
        fireEvent.change(field, { target: { value } });
        fireEvent.click(screen.getByRole("button", { name: "Send" }));
        await settle(shell);
        return (sent(E.GROUP_SEND).at(-1) as { clientMsgId: string }).clientMsgId;
      };
      await sendNow("not this one");
      // A refusal of some other send gives nothing back.
      await toGroup(E.GROUP_SEND_FAILED, { clientMsgId: "other", error: "Not connected to server" });
      expect(field.value).toBe("");
      const clientMsgId = await sendNow("  while offline  ");
      expect(field.value).toBe("");
      await toGroup(E.GROUP_SEND_FAILED, { clientMsgId, error: "Not connected to server" });
      expect(screen.getByRole("alert").textContent).toBe(why);
      expect(field.value).toBe("while offline");
      await act(() => initI18n("en").changeLanguage("en"));
    });

    it("a \"not connected\" line goes when a history batch shows the connection is back", async () => {
      await openWindow();
      vi.spyOn(console, "error").mockImplementation(() => {});
      fireEvent.change(composer(), { target: { value: "offline" } });
      fireEvent.click(sendButton());
      await settle(shell);
      const { clientMsgId } = sent(E.GROUP_SEND).at(-1) as { clientMsgId: string };
      await toGroup(E.GROUP_SEND_FAILED, { clientMsgId, error: "Not connected to server" });
      expect(screen.getByRole("alert").textContent).toBe("Not connected to server");
      await toGroup(E.GROUP_HISTORY, { messages: [] });
      expect(screen.queryByRole("alert")).toBeNull();
      expect(composer().value).toBe("offline");
    });

    it("puts the text back and shows the failure when the send cannot be handed over", async () => {
      await openWindow();
      vi.spyOn(console, "error").mockImplementation(() => {});
      shell.intercept("plugin:event|emit", (args, { next }) => {
        if (args.event === E.GROUP_SEND) throw new Error("bus gone");
        return next();
      });
      fireEvent.change(composer(), { target: { value: " keep me " } });
      fireEvent.click(sendButton());
      await settle(shell);
      expect(screen.getByRole("alert").textContent).toBe("bus gone");
      expect(composer().value).toBe("keep me");
      expect(sendButton().disabled).toBe(false);
    });

    it.each([
      ["Ottawa trip", "🎃", "56px", false],
      ["Group Chat", "Send", "110px", true],
    ])("in %j the empty composer's button is %s, %s wide, disabled: %s", async (name, label, width, disabled) => {
      await openWindow(`?sessionId=s1&name=${encodeURIComponent(name)}`);
      const button = screen.getByRole("button", { name: label }) as HTMLButtonElement;
      expect([button.style.width, button.disabled]).toEqual([width, disabled]);
      fireEvent.click(button);
      await settle(shell);
      expect(sent(E.GROUP_SEND).map((p) => (p as { body: string }).body)).toEqual(disabled ? [] : ["🎃"]);
    });

    it("a window opened without a session shows the signed-out view, whose button goes to the sign-in", async () => {
      clearToken();
      await openWindow();
      expect(screen.getByRole("heading", { name: "Not logged in" })).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "log in" }));
      expect(goToLogin).toHaveBeenCalledOnce();
    });

    it("a send after the session ended keeps its text and says so", async () => {
      await openWindow();
      fireEvent.change(composer(), { target: { value: "after the end" } });
      clearToken();
      fireEvent.click(sendButton());
      await settle(shell);
      expect(sent(E.GROUP_SEND)).toEqual([]);
      expect(composer().value).toBe("after the end");
      expect(screen.getByRole("alert").textContent).toBe("Not logged in");
    });
  });

  describe("members and presence", () => {
    it("keeps a disconnected member, removes one who left, and closes when the user leaves", async () => {
      await openWindow();
      await member(me.userId, "Me");
      await member(7, "Ann");
      await member(8, "Bo", { status: "pending" });
      await member(8, "Bo", { role: "creator" });
      await toGroup(E.GROUP_PARTICIPANT_JOINED, { userId: 8, name: "Bo", ts: 10 });
      expect(screen.getByText("3 active")).toBeTruthy();

      await toGroup(E.GROUP_PARTICIPANT_LEFT, { userId: 7, name: "Ann", reason: "disconnected", ts: 11 });
      await toGroup(E.GROUP_PARTICIPANT_LEFT, { userId: 8, name: "Bo", reason: "left", ts: 12 });
      await toGroup(E.GROUP_PARTICIPANT_LEFT, { userId: me.userId, name: "Me", reason: "disconnected", ts: 13 });
      expect(shell.labels()).toContain(LABEL);
      expect(screen.getByTestId("participant-strip").textContent).toBe("In chat:Me,Ann");
      expect(systemLines()).toEqual(["Bo was added to the group", "Ann went offline", "Bo left the group", "Me went offline"]);

      await toGroup(E.GROUP_PARTICIPANT_LEFT, { userId: me.userId, name: "Me", ts: 14 });
      expect(shell.labels()).not.toContain(LABEL);
    });

    it("adds one online line per arrival, naming strangers by id", async () => {
      await openWindow();
      await member(7, "Ann");
      const online = (userId: number) => main.emit(E.PRESENCE_UPDATE, { userId, state: "online", transitionToOnline: true });
      await online(7);
      await online(7);
      await online(99);
      await main.emit(E.PRESENCE_UPDATE, { userId: 0, state: "online", transitionToOnline: true });
      await main.emit(E.PRESENCE_UPDATE, { userId: 7, state: "busy" });
      expect(systemLines()).toEqual(["Ann is now online", "User 99 is now online"]);
      expect(within(screen.getByTestId("participant-strip")).getByRole("img").title).toBe("busy");
    });

    it("loads the gallery's avatars for their presence version and releases them when the window goes", async () => {
      // Pictures are shown to buddies only, so Ann becomes one.
      const ann = await createUser(server, "Ann");
      await befriend(server, me, ann);
      const made: string[] = [];
      const revoked: string[] = [];
      vi.spyOn(URL, "createObjectURL").mockImplementation(() => {
        made.push(`blob:avatar-${made.length}`);
        return made[made.length - 1];
      });
      vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));

      const view = await openWindow();
      await member(ann.userId, "Ann");
      await main.emit(E.PRESENCE_UPDATE, { userId: ann.userId, state: "online", avatarVersion: 0 });
      expect(made).toEqual([]);
      await main.emit(E.PRESENCE_UPDATE, { userId: ann.userId, state: "online", avatarVersion: 2 });
      await vi.waitFor(() => expect(screen.getByRole("img", { name: "Ann" }).getAttribute("src")).toBe("blob:avatar-0"));
      await main.emit(E.PRESENCE_UPDATE, { userId: ann.userId, state: "away", avatarVersion: 2 });
      await main.emit(E.PRESENCE_UPDATE, { userId: ann.userId, state: "away", avatarVersion: 3 });
      await vi.waitFor(() => expect(made).toHaveLength(2));
      expect(revoked).toEqual(["blob:avatar-0"]);

      view.unmount();
      expect(revoked).toEqual(["blob:avatar-0", "blob:avatar-1"]);
    });
  });

  describe("rename, leave and read marking", () => {
    it("renames only to a new name, and takes the title from the main window's answer", async () => {
      await openWindow("?sessionId=s1&name=Fun");
      const rename = async () => {
        fireEvent.click(screen.getByRole("button", { name: "More" }));
        fireEvent.click(screen.getByRole("menuitem", { name: "Rename" }));
        return screen.getByPlaceholderText("Enter new name") as HTMLInputElement;
      };
      let field = await rename();
      expect(field.value).toBe("Fun");
      fireEvent.keyDown(field, { key: "Enter" });
      await settle(shell);
      expect(screen.queryByRole("dialog")).toBeNull();

      field = await rename();
      fireEvent.change(field, { target: { value: "  Games  " } });
      fireEvent.click(screen.getByRole("button", { name: "Rename" }));
      await settle(shell);
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(sent(E.GROUP_RENAME)).toEqual([{ sessionId: "s1", name: "Games" }]);
      expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Fun");

      await toGroup(E.GROUP_RENAMED, { name: "Games", renamedByName: "Me", ts: 40 });
      await toGroup(E.GROUP_RENAMED, { name: "Games", renamedByName: "Me", ts: 40 });
      expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Games");
      expect(systemLines()).toEqual(['Me renamed the chat to "Games"']);
    });

    it("asks the main window to leave without closing itself", async () => {
      await openWindow();
      fireEvent.click(screen.getByRole("button", { name: "More" }));
      fireEvent.click(screen.getByRole("menuitem", { name: "Leave" }));
      await settle(shell);
      expect(sent(E.GROUP_LEAVE)).toEqual([{ sessionId: "s1" }]);
      expect(shell.labels()).toContain(LABEL);
    });

    it("marks the group read at start, on focus and when it becomes visible", async () => {
      await openWindow();
      expect(sent(E.GROUP_READ)).toHaveLength(1);
      shell.focus(LABEL);
      await settle(shell);
      expect(sent(E.GROUP_READ)).toHaveLength(2);
      fireEvent.focus(window);
      document.dispatchEvent(new Event("visibilitychange"));
      await settle(shell);
      expect(sent(E.GROUP_READ)).toEqual(Array(4).fill({ sessionId: "s1" }));
    });
  });
});
