import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { clearToken, setToken } from "../../shared/token";
import { DEFAULT_SETTINGS, type AppSettings } from "../../desktop";
import { initI18n } from "../../shared";
import { createUser, findServerBinary } from "../../testing/server";
import { createHarness, type Harness } from "../testing/harness";
import { useServer } from "../testing/useServer";
import { createOwnProfile, presenceNoteFor, type OwnProfileOps } from "./ownProfile";
import { testServer } from "../testing/addresses";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let h: Harness;
let own: OwnProfileOps;
let resetIdle: ReturnType<typeof vi.fn<() => void>>;

function start(status = "auto", effectiveStatus: "online" | "away" | "busy" = "online") {
  h = createHarness({ state: { status, effectiveStatus } });
  resetIdle = vi.fn<() => void>();
  own = createOwnProfile(h.core, resetIdle);
}
const reports = () => h.frames().filter((f) => f.type === "PRESENCE_REPORT").map((f) => f.data);
const presence = (fields: Partial<AppSettings["presence"]>) => ({ ...DEFAULT_SETTINGS, presence: { ...DEFAULT_SETTINGS.presence, ...fields } });

beforeAll(() => void initI18n("en"));

afterEach(async () => {
  await h?.dispose();
  clearToken();
});

describe("the own status note", () => {
  it.each([
    { state: "away", fields: { awayMessage: "  lunch " }, note: "lunch" },
    { state: "away", fields: { awayMessage: "" }, note: "Away" },
    { state: "busy", fields: { busyMessage: "" }, note: "Busy" },
    { state: "online", fields: { onlineMessage: " here " }, note: "here" },
    { state: "invisible", fields: { onlineMessage: undefined as unknown as string }, note: "" },
  ])("$state with $fields gives '$note'", ({ state, fields, note }) => {
    expect(presenceNoteFor(state, presence(fields))).toBe(note);
  });
});

describe("choosing a status", () => {
  it.each([
    { choice: "auto", from: "away", effective: "online", note: "" },
    { choice: "online", from: "away", effective: "online", note: "" },
    { choice: "away", from: "online", effective: "away", note: "AFK" },
    { choice: "busy", from: "online", effective: "busy", note: "Busy" },
    { choice: "invisible", from: "online", effective: "busy", note: "" },
  ] as const)("$choice reports $effective with '$note'", ({ choice, from, effective, note }) => {
    start(from, from);
    h.store.set({ nowPlayingText: " song " });
    own.changeStatus(choice);
    expect(h.store.get()).toMatchObject({ status: choice, effectiveStatus: effective, statusNote: note });
    expect(reports()).toEqual([{ state: effective, note, nowPlaying: "song" }]);
    expect(resetIdle).toHaveBeenCalledTimes(choice === "auto" ? 1 : 0);
  });

  it("sends nothing while the socket is down, and queues nothing", () => {
    start();
    h.ws.readyState = 0;
    own.changeStatus("busy");
    h.ws.readyState = 1;
    own.onIdle();
    expect(reports()).toEqual([]);
    expect(h.store.get().effectiveStatus).toBe("busy");
  });
});

describe("auto-away", () => {
  it("goes away once while idle and comes back once on activity, only under auto", () => {
    start();
    own.onIdle();
    own.onIdle();
    own.onActivity();
    own.onActivity();
    expect(reports()).toEqual([
      { state: "away", note: "AFK", nowPlaying: "" },
      { state: "online", note: "", nowPlaying: "" },
    ]);
  });

  it.each(["busy", "online", "away", "dnd"])("leaves the choice %s alone", (choice) => {
    start(choice, choice === "away" ? "away" : choice === "online" ? "online" : "busy");
    own.onIdle();
    own.onActivity();
    expect(reports()).toEqual([]);
  });
});

describe("profile texts", () => {
  it("saves a new away message while online without a report, and uses it once away", () => {
    start();
    own.changeAwayMessage("back soon");
    expect(reports()).toEqual([]);
    expect(h.store.get().settings.presence.awayMessage).toBe("back soon");
    own.onIdle();
    expect(reports()).toEqual([{ state: "away", note: "back soon", nowPlaying: "" }]);
  });

  it("gives the away note as the text it was changed to while away", () => {
    start("auto", "away");
    own.changeAwayMessage("");
    own.changeAwayMessage("  gone  ");
    expect(reports().map((r) => r.note)).toEqual(["Away", "gone"]);
  });

  it("reports the now-playing text it was changed to, also an empty one", () => {
    start();
    h.store.set({ nowPlayingText: "old" });
    own.changeNowPlaying("");
    expect(reports()).toEqual([{ state: "online", note: "", nowPlaying: "" }]);
    expect(h.store.get().settings.profile.nowPlayingText).toBe("");
  });

  it.each(["Ann", "   "])("sends nothing for the display name '%s'", async (name) => {
    start();
    h.store.set({ me: { userId: 1, displayName: "Ann", imId: "1" } });
    const fetches = vi.spyOn(globalThis, "fetch");
    await own.changeDisplayName(name);
    expect(fetches).not.toHaveBeenCalled();
    expect(reports()).toEqual([]);
  });
});

describe.skipIf(!findServerBinary())("the display name against olva-server", () => {
  const serverOf = useServer((url) => (testServer.base = url));

  it("renames, reloads the profile and reports; a refusal goes to the banner", async () => {
    const user = await createUser(serverOf(), "Ann");
    start();
    setToken(user.token);
    h.store.set({ me: { userId: user.userId, displayName: "Ann", imId: user.imId } });
    await own.changeDisplayName("  Annie  ");
    expect(h.store.get().me).toEqual({ userId: user.userId, displayName: "Annie", imId: user.imId });
    expect(reports()).toHaveLength(1);

    await serverOf().revokeTokens(user.userId);
    await own.changeDisplayName("Anna");
    expect(h.store.get().banner?.text).toMatch(/session/i);
  });
});
