import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { clearToken, setToken } from "../shared";
import { WINDOW_EVENTS as E } from "../shared/windowEvents";
import { SHOWN_LIMIT } from "../shared/shownText";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../testing/server";
import { startStubHttp } from "../testing/stubHttp";
import { StartGroupChatWindow } from "./StartGroupChatWindow";
import { befriend } from "./testing/befriend";
import { settle } from "./testing/mainSide";
import { renderWithStrings } from "./testing/withStrings";

const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../shared/addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

const LABEL = "start-group-chat";
let server: TestServer;
let me: TestUser;
let loner: TestUser;
let buddyNames: string[];
let shell: FakeShell;

async function openWindow(user: TestUser | null) {
  if (user) setToken(user.token);
  shell = installShell({ windows: ["main", LABEL] });
  shell.as(LABEL);
  renderWithStrings(<StartGroupChatWindow />);
  expect(screen.getByText("Loading...")).toBeTruthy();
  await vi.waitFor(() => expect(screen.queryByText("Loading...")).toBeNull());
}

const row = (name: string) => screen.getByText(name);
const create = () => screen.getByRole("button", { name: "Create" }) as HTMLButtonElement;
const status = () => screen.getByRole("status").textContent;
const startEvents = () => shell.emitted.filter((e) => e.event === E.START_GROUP_CHAT).map((e) => e.payload);

describe.skipIf(!findServerBinary())("StartGroupChatWindow", () => {
  beforeAll(async () => {
    server = await startServer();
    base.url = server.base;
    me = await createUser(server, "Me");
    loner = await createUser(server, "Loner");
    // None of them is online: offline buddies are listed like any other.
    for (const name of ["Cid", "Ann", "Bo"]) await befriend(server, me, await createUser(server, name));
    const listed = await fetch(`${server.base}/buddies`, { headers: { Authorization: `Bearer ${me.token}` } });
    buddyNames = ((await listed.json()) as { displayName: string }[]).map((b) => b.displayName);
  });
  afterAll(async () => {
    await server?.stop();
  });
  afterEach(() => {
    cleanup();
    shell?.dispose();
    clearToken();
    vi.restoreAllMocks();
  });

  it("lists the buddies in the server's order and counts the ticks", async () => {
    await openWindow(me);
    expect(screen.getAllByRole("checkbox")).toHaveLength(3);
    expect(screen.getAllByRole("listitem").map((item) => item.querySelector("strong")?.textContent)).toEqual(buddyNames);
    const steps: [string, string, boolean][] = [
      ["", "Select buddies to invite", true],
      ["Ann", "Select at least 2 buddies for a group chat", true],
      ["Bo", "2 buddies selected", false],
      ["Cid", "3 buddies selected", false],
      ["Bo", "2 buddies selected", false],
    ];
    for (const [tick, line, disabled] of steps) {
      if (tick) fireEvent.click(row(tick));
      expect([status(), create().disabled]).toEqual([line, disabled]);
    }
  });

  it("sends the ids in ticking order, then closes", async () => {
    await openWindow(me);
    fireEvent.click(row("Ann"));
    fireEvent.click(row("Bo"));
    fireEvent.click(row("Ann"));
    fireEvent.click(row("Ann"));
    expect((screen.getByRole("checkbox", { name: /^Ann/ }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(create());
    await settle(shell);

    const listed = await (await fetch(`${server.base}/buddies`, { headers: { Authorization: `Bearer ${me.token}` } })).json();
    const idOf = (name: string) => (listed as { userId: number; displayName: string }[]).find((b) => b.displayName === name)!.userId;
    expect(startEvents()).toEqual([{ selectedUserIds: [idOf("Bo"), idOf("Ann")] }]);
    const order = shell.calls.filter((c) => c.window === LABEL).map((c) => c.cmd);
    expect(order.indexOf("plugin:window|close")).toBeGreaterThan(order.indexOf("plugin:event|emit"));
    expect(shell.labels()).not.toContain(LABEL);
  });

  it("stays open with its choice when the event cannot go out", async () => {
    await openWindow(me);
    shell.intercept("plugin:event|emit", () => {
      throw new Error("bus gone");
    });
    fireEvent.click(row("Ann"));
    fireEvent.click(row("Cid"));
    fireEvent.click(create());
    await settle(shell);
    expect(shell.labels()).toContain(LABEL);
    expect(status()).toBe("2 buddies selected");
  });

  it("closes on Cancel without any event", async () => {
    await openWindow(me);
    fireEvent.click(row("Ann"));
    fireEvent.click(row("Bo"));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await settle(shell);
    expect(startEvents()).toEqual([]);
    expect(shell.labels()).not.toContain(LABEL);
  });

  it.each([
    ["an account without buddies", () => loner, false],
    ["a list that cannot be loaded", () => null, true],
  ])("shows only the empty-list text for %s", async (_case, user, logged) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await openWindow(user());
    expect(screen.getByText("No buddies to invite")).toBeTruthy();
    expect(screen.queryByRole("checkbox")).toBeNull();
    expect(create().disabled).toBe(true);
    expect(error.mock.calls.some(([first]) => first === "Failed to load buddies:")).toBe(logged);
  });

  it("shows at most the bounded part of a name and an IM ID longer than olva-server allows", async () => {
    const long = (letter: string) => letter.repeat(SHOWN_LIMIT.name + 1);
    const stub = await startStubHttp();
    try {
      stub.reply({ status: 200, contentType: "application/json", body: JSON.stringify([{ userId: 5, displayName: long("N"), imId: long("I") }]) });
      base.url = stub.base;
      await openWindow(me);
      expect(document.body.innerHTML).not.toMatch(/N{257}|I{257}/);
      expect(screen.getByText(`${"N".repeat(SHOWN_LIMIT.name)}…`)).toBeTruthy();
      expect(screen.getByText(`${"I".repeat(SHOWN_LIMIT.name)}…`)).toBeTruthy();
    } finally {
      base.url = server.base;
      await stub.stop();
    }
  });
});
