// @vitest-environment node
// Node's Blob and File, as the web view's, can give their bytes; jsdom's cannot.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { clearToken, setToken } from "../../shared/token";
import { WINDOW_EVENTS as E } from "../../shared/windowEvents";
import { initI18n } from "../../shared";
import { createUser, findServerBinary, type TestUser } from "../../testing/server";
import { MemoryStorage } from "../../testing/memoryStorage";
import { createHarness, type Harness } from "../testing/harness";
import { useServer } from "../testing/useServer";
import { AVATAR_MAX_BYTES, blobToDataUrl, createAvatar, type AvatarOps } from "./avatar";
import { base64Of } from "./base64";
import { testServer } from "../testing/addresses";
import { patiently } from "../testing/patience";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const png = (size: number) => {
  const bytes = new Uint8Array(size);
  bytes.set(PNG_SIGNATURE);
  return new File([bytes], "me.png", { type: "image/png" });
};

let h: Harness;
let avatar: AvatarOps;

function start(me: TestUser | null) {
  h = createHarness({ windows: ["chat-7"], state: me ? { me: { userId: me.userId, displayName: me.displayName, imId: me.imId } } : {} });
  avatar = createAvatar(h.core);
}

beforeAll(() => {
  vi.stubGlobal("localStorage", new MemoryStorage());
  initI18n("en");
});

afterAll(() => void vi.unstubAllGlobals());

afterEach(async () => {
  avatar?.dispose();
  await h?.dispose();
  clearToken();
});

describe("avatar files refused before any request", () => {
  it.each([
    { what: "a GIF", file: new File([new Uint8Array(10)], "a.gif", { type: "image/gif" }), token: true, text: "Avatar must be a PNG or JPEG" },
    { what: "a file without a type", file: new File([new Uint8Array(10)], "a"), token: true, text: "Avatar must be a PNG or JPEG" },
    { what: "a PNG one byte over 2 MiB", file: png(AVATAR_MAX_BYTES + 1), token: true, text: "Avatar file too large (max 2MB)" },
    { what: "a PNG without a token", file: png(100), token: false, text: "Missing token (not logged in?)" },
  ])("$what", async ({ file, token, text }) => {
    start(null);
    if (token) setToken("t");
    const fetches = vi.spyOn(globalThis, "fetch");
    await avatar.uploadAvatar(file);
    expect(h.store.get().banner).toEqual({ text });
    expect(fetches).not.toHaveBeenCalled();
  });
});

it("makes a data URL as the web view's reader does", async () => {
  expect(await blobToDataUrl(new Blob([new Uint8Array([1, 2, 255])], { type: "image/png" }))).toBe("data:image/png;base64,AQL/");
  expect(await blobToDataUrl(new Blob([]))).toBe("data:application/octet-stream;base64,");
});

it.each([1, 2, 3, 4, 5, 256])("writes the base64 of %i bytes with its padding", (length) => {
  const bytes = Uint8Array.from({ length }, (_, i) => (i * 37 + 250) & 255);
  expect(base64Of(bytes)).toBe(Buffer.from(bytes).toString("base64"));
});

describe.skipIf(!findServerBinary())("the own avatar against olva-server", () => {
  const serverOf = useServer((url) => (testServer.base = url));

  it("uploads a PNG of exactly 2 MiB, shows it and keeps it for the next start", async () => {
    const user = await createUser(serverOf(), "Ann");
    start(user);
    setToken(user.token);
    const file = png(AVATAR_MAX_BYTES);
    await avatar.uploadAvatar(file);
    expect(h.store.get().banner).toBeNull();
    const dataUrl = await blobToDataUrl(file);
    expect(h.store.get().avatarSrc).toBe(dataUrl);
    expect(h.store.get().settings.profile.cachedAvatarDataUrl).toBe(dataUrl);
    await vi.waitFor(() => expect(h.shell.writesOf("settings.json")).toHaveLength(1), patiently);
    await h.shell.settle();
    expect(h.shell.readJson("settings.json")).toMatchObject({ profile: { cachedAvatarDataUrl: dataUrl } });
  });

  it("asks for a new sign-in when the server refuses the token, and keeps the picture shown", async () => {
    const user = await createUser(serverOf(), "Bob");
    start(user);
    h.store.set({ avatarSrc: "data:image/png;base64,old" });
    const chat = h.peer("chat-7");
    await chat.listen(E.AUTH_REQUIRED);
    setToken(user.token);
    await serverOf().revokeTokens(user.userId);

    await avatar.loadMyAvatar(user.userId);
    await avatar.uploadAvatar(png(100));
    await h.shell.settle();
    expect(chat.received(E.AUTH_REQUIRED)).toEqual([{ reason: `http 401 /users/${user.userId}/avatar` }, { reason: "http 401 /me/avatar" }]);
    expect(h.store.get().avatarSrc).toBe("data:image/png;base64,old");
    expect(h.store.get().banner?.text).toBe("Your session has expired. Please log in again.");
  });
});
