import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearToken, HTTP_BASE, listDefaultAvatars, setToken, type DefaultAvatar } from "../../shared";
import { SHOWN_LIMIT } from "../../shared/shownText";
import { textPresentedPictographs } from "../../testing/pictographs";
import { initialLetter } from "./profileHeader";
import { ProfileHeader, type ProfileHeaderProps } from "./ProfileHeader";
import { deferred } from "./testing/deferred";
import { renderWithI18n } from "./testing/renderWithI18n";

vi.mock("../../shared", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../shared")>()),
  listDefaultAvatars: vi.fn(),
}));

/** The picture downloads: each request waits until the test answers it. */
const downloads: { url: string; headers: Headers; reply: (status?: number) => void }[] = [];
const fakeFetch = vi.fn((url: string, init?: RequestInit) => {
  const answer = deferred<Response>();
  downloads.push({
    url,
    headers: new Headers(init?.headers),
    reply: (status = 200) => answer.resolve(new Response(status === 200 ? "png" : "", { status })),
  });
  return answer.promise;
});

/** Object URLs made and released, to prove every one made is let go. */
const made: string[] = [];
const revoked: string[] = [];

const avatars: DefaultAvatar[] = [
  { id: 1, name: "Cat", url: "/avatars/defaults/1.png" },
  { id: 2, name: "Dog", url: "/avatars/defaults/2.png" },
  { id: 3, name: "Fox", url: "/avatars/defaults/3.png" },
];

function headerProps(over: Partial<ProfileHeaderProps> = {}): ProfileHeaderProps {
  return {
    appName: "OLVA",
    meName: "alice",
    status: "auto",
    effectiveStatus: "online",
    avatarSrc: "",
    nowPlayingText: "",
    awayMessage: "AFK",
    language: "en",
    pendingCount: 0,
    onChangeStatus: vi.fn(),
    onChangeNowPlaying: vi.fn(),
    onChangeDisplayName: vi.fn(),
    onChangeAwayMessage: vi.fn(),
    onChangeLanguage: vi.fn(),
    onPickAvatar: vi.fn(),
    onPickDefaultAvatar: vi.fn(),
    onAddBuddy: vi.fn(),
    onInvite: vi.fn(),
    onStartGroupChat: vi.fn(),
    onOpenPending: vi.fn(),
    onLogout: vi.fn(),
    ...over,
  };
}

async function renderHeader(over: Partial<ProfileHeaderProps> = {}, language: "en" | "da" = "en") {
  const props = headerProps(over);
  const view = await renderWithI18n(<ProfileHeader {...props} />, language);
  return { props, view };
}

const flush = () => act(async () => {});
const avatarBox = () => screen.getByTitle("Click to change picture");
const openPicker = async () => {
  fireEvent.click(avatarBox());
  await flush();
};
const picker = () => screen.getByRole("dialog", { name: "Choose a profile picture" });
const tiles = () => within(picker()).getAllByRole("button").filter((button) => button.title);
const tileTexts = () => tiles().map((tile) => (within(tile).queryByRole("img") ? `${tile.title}:img` : `${tile.title}:…`));

beforeEach(() => {
  downloads.length = 0;
  made.length = 0;
  revoked.length = 0;
  fakeFetch.mockClear();
  vi.stubGlobal("fetch", fakeFetch);
  let next = 0;
  URL.createObjectURL = vi.fn(() => {
    next += 1;
    made.push(`blob:olva://localhost/${next}`);
    return made[made.length - 1];
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  vi.mocked(listDefaultAvatars).mockReset().mockResolvedValue(avatars);
  setToken("secret-token");
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  clearToken();
});

describe("ProfileHeader", () => {
  it.each([
    ["auto", "online", "rgb(52, 199, 89)"],
    ["auto", "away", "rgb(255, 225, 0)"],
    ["busy", "online", "rgb(255, 59, 48)"],
    ["away", "busy", "rgb(255, 225, 0)"],
    ["invisible", "online", "rgb(148, 163, 184)"],
  ])("status %s shown as %s frames the avatar in %s", async (status, effectiveStatus, colour) => {
    await renderHeader({ status, effectiveStatus });
    expect(avatarBox().style.border).toBe(`2px solid ${colour}`);
  });

  it("shows the choice in the select and reports a new one", async () => {
    const { props } = await renderHeader({ status: "auto", effectiveStatus: "away" });
    const select = screen.getByRole("combobox") as HTMLSelectElement;
    expect(select.selectedOptions[0].textContent).toBe("Auto");
    expect([...select.options].map((option) => option.textContent)).toEqual(["Auto", "Online", "Away", "Busy"]);
    fireEvent.change(select, { target: { value: "busy" } });
    expect(props.onChangeStatus).toHaveBeenCalledWith("busy");
  });

  it.each([
    ["alice", "A"],
    ["   ", "U"],
    ["", "U"],
    ["…", "…"],
    ["  øjvind", "Ø"],
    ["😀 Smiley", "😀"],
  ])("the initial of %j is %j", (name, letter) => {
    expect(initialLetter(name)).toBe(letter);
  });

  it("shows the picture when there is one, else the initial", async () => {
    const { view, props } = await renderHeader({ meName: "bob" });
    expect(avatarBox().textContent).toBe("B");
    view.rerender(<ProfileHeader {...props} avatarSrc="data:image/png;base64,AA==" />);
    expect(within(avatarBox()).getByRole("img", { name: "Avatar" }).getAttribute("src")).toBe("data:image/png;base64,AA==");
  });

  it.each([
    [0, "Pending requests", null],
    [3, "Pending requests (3)", "3"],
  ])("with %i pending requests the button reads %j", async (count, label, badge) => {
    await renderHeader({ pendingCount: count });
    const button = screen.getByRole("button", { name: label });
    expect(button.getAttribute("title")).toBe(label);
    const badgeNode = within(button).queryByTitle("Pending requests");
    expect(badgeNode?.textContent ?? null).toBe(badge);
  });

  it("wires the action row and leaves out the optional buttons", async () => {
    const { props, view } = await renderHeader();
    for (const name of ["Add buddy", "Invite a friend", "Start group chat", "Pending requests", "Logout"]) {
      fireEvent.click(screen.getByRole("button", { name }));
    }
    expect([props.onAddBuddy, props.onInvite, props.onStartGroupChat, props.onOpenPending, props.onLogout].map((spy) => vi.mocked(spy!).mock.calls.length)).toEqual([1, 1, 1, 1, 1]);
    view.rerender(<ProfileHeader {...props} onInvite={undefined} onStartGroupChat={undefined} />);
    expect(screen.queryByRole("button", { name: "Invite a friend" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Start group chat" })).toBeNull();
    expect(screen.getByRole("img", { name: "OLVA" })).toBeTruthy();
  });

  it("draws every pictograph of its buttons as colour emoji", async () => {
    await renderHeader({ pendingCount: 2 });
    const glyphs = screen.getAllByRole("button").map((button) => button.textContent ?? "");
    expect(glyphs.flatMap(textPresentedPictographs)).toEqual([]);
  });

  it("shows at most the bounded part of the user's name and of a default avatar's", async () => {
    const long = "N".repeat(SHOWN_LIMIT.name + 1);
    vi.mocked(listDefaultAvatars).mockResolvedValue([{ id: 1, name: long, url: "/avatars/defaults/1.png" }]);
    await renderHeader({ meName: long });
    await openPicker();
    expect(document.body.innerHTML).not.toContain(long);
    expect(screen.getAllByText(`${"N".repeat(SHOWN_LIMIT.name)}…`)).toHaveLength(2);
  });

  it("edits the now-playing text inline and commits it trimmed", async () => {
    const { props } = await renderHeader({ nowPlayingText: "" });
    const line = screen.getByTitle("Click to edit now playing");
    expect(line.textContent).toBe("♫ Set now playing…");
    fireEvent.click(line);
    fireEvent.change(screen.getByPlaceholderText("Set now playing…"), { target: { value: "  Blue Monday " } });
    fireEvent.keyDown(screen.getByPlaceholderText("Set now playing…"), { key: "Enter" });
    expect(props.onChangeNowPlaying).toHaveBeenCalledWith("Blue Monday");
  });
});

describe("settings panel", () => {
  const openSettings = () => fireEvent.click(screen.getByRole("button", { name: "Settings" }));
  const nameField = () => screen.getByLabelText("Display Name") as HTMLInputElement;
  const awayField = () => screen.getByLabelText("Away Message") as HTMLInputElement;

  it.each([
    ["unchanged", "alice", null],
    ["emptied", "", null],
    ["blanks", "   ", null],
    ["the same name padded", "  alice  ", null],
    ["a new name", "  Alice B ", "Alice B"],
  ])("a display name left %s", async (_name, typed, expected) => {
    const { props } = await renderHeader();
    openSettings();
    fireEvent.change(nameField(), { target: { value: typed } });
    fireEvent.blur(nameField());
    expect(vi.mocked(props.onChangeDisplayName).mock.calls).toEqual(expected === null ? [] : [[expected]]);
  });

  it("commits the away message on every blur, unchanged and empty ones included", async () => {
    const { props } = await renderHeader({ awayMessage: "AFK" });
    openSettings();
    expect(awayField().placeholder).toBe("Set a custom away message...");
    fireEvent.blur(awayField());
    fireEvent.change(awayField(), { target: { value: "  Lunch " } });
    fireEvent.blur(awayField());
    fireEvent.change(awayField(), { target: { value: "" } });
    fireEvent.blur(awayField());
    expect(vi.mocked(props.onChangeAwayMessage).mock.calls).toEqual([["AFK"], ["Lunch"], [""]]);
  });

  it("reports every language click, the marked one included", async () => {
    const { props } = await renderHeader({ language: "da" }, "da");
    fireEvent.click(screen.getByRole("button", { name: "Indstillinger" }));
    const dk = screen.getByRole("button", { name: "DK" });
    const eu = screen.getByRole("button", { name: "EU" });
    expect([dk.getAttribute("aria-pressed"), eu.getAttribute("aria-pressed")]).toEqual(["true", "false"]);
    expect(dk.style.border).toBe("2px solid rgb(42, 122, 254)");
    fireEvent.click(dk);
    fireEvent.click(eu);
    expect(vi.mocked(props.onChangeLanguage).mock.calls).toEqual([["da"], ["en"]]);
    expect(screen.getByText("Sprog")).toBeTruthy();
  });

  it("commits the field being edited when Done closes it, and starts from the props when reopened", async () => {
    const { props } = await renderHeader({ meName: "alice", awayMessage: "AFK" });
    openSettings();
    nameField().focus();
    fireEvent.change(nameField(), { target: { value: "Alicia" } });
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(screen.queryByLabelText("Display Name")).toBeNull();
    expect(props.onChangeDisplayName).toHaveBeenCalledWith("Alicia");

    openSettings();
    fireEvent.change(awayField(), { target: { value: "typed" } });
    fireEvent.click(screen.getByRole("button", { name: "X" }));
    openSettings();
    expect([nameField().value, awayField().value]).toEqual(["alice", "AFK"]);
  });
});

describe("avatar picker", () => {
  it("downloads the pictures one at a time with the token, skipping failures silently", async () => {
    await renderHeader();
    await openPicker();
    expect(within(picker()).getByText("Pick a default avatar or upload your own.")).toBeTruthy();
    expect(tileTexts()).toEqual(["Cat:…", "Dog:…", "Fox:…"]);
    expect(downloads.map((download) => download.url)).toEqual([`${HTTP_BASE}/avatars/defaults/1.png`]);
    expect(downloads[0].headers.get("Authorization")).toBe("Bearer secret-token");

    downloads[0].reply();
    await flush();
    expect(tileTexts()).toEqual(["Cat:img", "Dog:…", "Fox:…"]);
    expect(downloads).toHaveLength(2);
    downloads[1].reply(401);
    await flush();
    downloads[2].reply();
    await flush();
    expect(tileTexts()).toEqual(["Cat:img", "Dog:…", "Fox:img"]);
    expect(downloads).toHaveLength(3);
  });

  it("fetches only paths on the server itself", async () => {
    vi.mocked(listDefaultAvatars).mockResolvedValue([
      { id: 1, name: "Other host", url: "//evil.example/a.png" },
      { id: 2, name: "No slash", url: "@evil.example/b.png" },
      { id: 3, name: "Full address", url: "https://evil.example/c.png" },
      { id: 4, name: "Ours", url: "/avatars/defaults/4.png" },
    ]);
    await renderHeader();
    await openPicker();
    expect(downloads.map((download) => download.url)).toEqual([`${HTTP_BASE}/avatars/defaults/4.png`]);
  });

  it("downloads nothing without a token", async () => {
    clearToken();
    await renderHeader();
    await openPicker();
    expect(tileTexts()).toHaveLength(3);
    expect(fakeFetch).not.toHaveBeenCalled();
  });

  it("drops a picture that arrives after closing, releases every URL and reloads on the next opening", async () => {
    await renderHeader();
    await openPicker();
    downloads[0].reply();
    await flush();
    fireEvent.click(within(picker()).getByRole("button", { name: "Cancel" }));
    downloads[1].reply();
    await flush();
    expect(made).toHaveLength(1);
    expect(revoked).toEqual(made);

    const fresh = deferred<DefaultAvatar[]>();
    vi.mocked(listDefaultAvatars).mockReturnValueOnce(fresh.promise);
    await openPicker();
    expect(within(picker()).getByText("Loading…")).toBeTruthy();
    // The kept list is downloaded again at once; the new list starts a run of its own.
    downloads[2].reply();
    await flush();
    fresh.resolve([avatars[2]]);
    await flush();
    expect(tileTexts()).toEqual(["Fox:…"]);
    expect(downloads.map((download) => download.url.slice(HTTP_BASE.length))).toEqual([
      "/avatars/defaults/1.png",
      "/avatars/defaults/2.png",
      "/avatars/defaults/1.png",
      "/avatars/defaults/2.png",
      "/avatars/defaults/3.png",
    ]);
    downloads[3].reply();
    downloads[4].reply();
    await flush();
    expect(tileTexts()).toEqual(["Fox:img"]);
    fireEvent.mouseDown(picker().parentElement!);
    expect(listDefaultAvatars).toHaveBeenCalledTimes(2);
    expect(made).toHaveLength(3);
    expect([...revoked].sort()).toEqual([...made].sort());
  });

  it("releases the URL a newer picture of the same avatar replaces", async () => {
    vi.mocked(listDefaultAvatars).mockResolvedValue([avatars[0], { ...avatars[0], name: "Cat again" }]);
    await renderHeader();
    await openPicker();
    downloads[0].reply();
    await flush();
    downloads[1].reply();
    await flush();
    expect(made).toHaveLength(2);
    expect(revoked).toEqual([made[0]]);
  });

  it("shows a failed list's sentence and still uploads", async () => {
    vi.mocked(listDefaultAvatars).mockRejectedValue(new Error("503 Service Unavailable"));
    const upload = deferred<void>();
    const { props } = await renderHeader({ onPickAvatar: vi.fn(() => upload.promise) });
    await openPicker();
    expect(within(picker()).getByText("The server is having problems right now. Try again soon.")).toBeTruthy();
    const file = new File(["png"], "me.png", { type: "image/png" });
    const input = screen.getByTestId("avatar-file") as HTMLInputElement;
    expect(input.accept).toBe("image/png,image/jpeg");
    fireEvent.change(input, { target: { files: [file] } });
    expect(input.value).toBe("");
    await flush();
    expect(props.onPickAvatar).toHaveBeenCalledWith(file);
    expect(screen.getByRole("dialog", { name: "Choose a profile picture" })).toBeTruthy();
    upload.resolve();
    await flush();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["succeeds", () => Promise.resolve()],
    ["fails", () => Promise.reject(new Error("409"))],
    ["returns nothing", () => undefined],
  ])("closes after a default pick that %s", async (_name, pick) => {
    const { props } = await renderHeader({ onPickDefaultAvatar: vi.fn(pick) });
    await openPicker();
    fireEvent.click(tiles()[1]);
    await flush();
    expect(props.onPickDefaultAvatar).toHaveBeenCalledWith(2);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
