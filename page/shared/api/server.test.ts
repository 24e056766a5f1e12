// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../testing/memoryStorage";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../../testing/server";
import { setPlatformAdapter } from "../platform";
import { clearToken, getToken, setToken } from "../token";
import { login, registerInviteOnly } from "./auth";
import * as api from "./endpoints";

const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

const emitted: unknown[][] = [];
let server: TestServer;

const signInAs = (user: TestUser) => setToken(user.token);
const png = new Uint8Array([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01,
  0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41,
  0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
  0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
]);

describe.skipIf(!findServerBinary())("REST client against olva-server", () => {
  beforeAll(async () => {
    server = await startServer();
    base.url = server.base;
    vi.stubGlobal("localStorage", new MemoryStorage());
  });

  afterAll(async () => {
    vi.unstubAllGlobals();
    await server?.stop();
  });

  beforeEach(() => {
    clearToken();
    emitted.length = 0;
    setPlatformAdapter({ emit: async (...args) => void emitted.push(args) });
  });

  it("registers with an invite code and signs in again", async () => {
    const email = "ann@example.test";
    const token = await registerInviteOnly(email, "s3cret pw", "Ann", await server.invite());
    expect(getToken()).toBe(token);
    const me = await api.getMe();
    expect(me).toMatchObject({ displayName: "Ann", userId: expect.any(Number), imId: expect.stringMatching(/^\d{3} \d{3} \d{3}$/) });

    clearToken();
    const again = await login(email, "s3cret pw");
    expect(getToken()).toBe(again);
    expect((await api.getMe()).userId).toBe(me.userId);
  });

  it("reports refused sign-ins with the server's sentence and no event", async () => {
    const user = await createUser(server);
    const wrongPassword = await login(user.email, "wrong").catch((error: Error) => error.message);
    const usedInvite = await registerInviteOnly("other@example.test", "pw", "Other", "no-such-code").catch(
      (error: Error) => error.message,
    );
    for (const message of [wrongPassword, usedInvite]) {
      expect(message).toMatch(/\w/);
      expect(message).not.toMatch(/^\d{3} /);
    }
    expect(getToken()).toBeNull();
    expect(emitted).toEqual([]);
  });

  it("renames the user", async () => {
    signInAs(await createUser(server, "Before"));
    await api.updateMe("After");
    expect((await api.getMe()).displayName).toBe("After");
  });

  it("makes buddies through a request and an acceptance, and drops a declined one", async () => {
    const [ann, bob, cid] = [await createUser(server, "Ann"), await createUser(server, "Bob"), await createUser(server, "Cid")];
    signInAs(ann);
    await api.requestBuddy(bob.imId);
    expect(await api.listPending()).toEqual([expect.objectContaining({ userId: bob.userId, requestDirection: "outgoing" })]);

    signInAs(bob);
    const [incoming] = await api.listPending();
    expect(incoming).toMatchObject({ userId: ann.userId, displayName: "Ann", imId: ann.imId });
    expect(incoming.requestDirection).not.toBe("outgoing");
    await api.acceptBuddy(ann.userId);
    expect(await api.listBuddies()).toEqual([{ userId: ann.userId, imId: ann.imId, displayName: "Ann" }]);
    expect(await api.getAllPresence()).toEqual([expect.objectContaining({ userId: ann.userId, state: "offline" })]);

    signInAs(cid);
    await api.requestBuddy(bob.imId);
    signInAs(bob);
    await api.declineBuddy(cid.userId);
    expect(await api.listPending()).toEqual([]);
    expect((await api.listBuddies()).map((buddy) => buddy.userId)).toEqual([ann.userId]);
  });

  it("sends messages with attachments, pages history and counts unread", async () => {
    const [ann, bob] = [await createUser(server, "Ann"), await createUser(server, "Bob")];
    signInAs(ann);
    await api.requestBuddy(bob.imId);
    signInAs(bob);
    await api.acceptBuddy(ann.userId);

    signInAs(ann);
    const attachment = await api.uploadAttachment(new File([png], "dot.png", { type: "image/png" }));
    expect(attachment).toMatchObject({ id: expect.any(String), sha256: expect.stringMatching(/^[0-9a-f]{64}$/), mime: "image/png", filename: "dot.png" });
    const sent = [];
    for (const body of ["one", "two", "three"]) sent.push(await api.sendMessage(bob.userId, body, body === "three" ? [attachment] : []));
    expect(sent[0]).toEqual({ msgId: expect.any(String), timestamp: expect.any(Number) });

    signInAs(bob);
    expect((await api.getUnreadCounts()).unreadCounts).toEqual({ [String(ann.userId)]: 3 });
    const latest = await api.getMessageHistory(ann.userId, 2);
    expect(latest.hasMore).toBe(true);
    expect(latest.messages.map((message) => [message.body, message.fromUserId])).toEqual([
      ["two", ann.userId],
      ["three", ann.userId],
    ]);
    expect(latest.messages[1].attachments).toEqual([expect.objectContaining({ id: attachment.id, sha256: attachment.sha256 })]);
    const older = await api.getMessageHistory(ann.userId, 0, latest.messages[0].id);
    expect([older.messages.map((message) => message.id), older.hasMore]).toEqual([[sent[0].msgId], false]);

    await api.markAsRead(ann.userId);
    expect((await api.getUnreadCounts()).unreadCounts?.[String(ann.userId)] ?? 0).toBe(0);
  });

  it("uploads a file under exactly the name it was picked with", async () => {
    signInAs(await createUser(server, "Namer"));
    for (const name of ['say "hi".png', "back\\slash.png", "ends in \\", "100% sure.png", "ünï 😀.png"]) {
      const attachment = await api.uploadAttachment(new File([png], name, { type: "image/png" }));
      expect(attachment.filename).toBe(name);
    }
  });

  it("lists stock avatars, picks one and serves the avatar image", async () => {
    const ann = await createUser(server, "Ann");
    signInAs(ann);
    const defaults = await api.listDefaultAvatars();
    expect(defaults.length).toBeGreaterThan(0);
    expect(defaults[0].url).toMatch(/^\/[^/]/);
    await api.setDefaultAvatar(defaults[0].id);
    const image = await api.fetchUserAvatar(ann.userId, 1);
    expect(image.type).toMatch(/^image\/(png|jpeg)$/);
    expect(image.size).toBeGreaterThan(0);
  });

  it("creates, lists and revokes invites", async () => {
    signInAs(await createUser(server));
    const invite = await api.createInvite();
    expect(invite.code).toEqual(expect.any(String));
    expect((await api.listMyInvites()).map((entry) => entry.code)).toContain(invite.code);
    await api.revokeInvite(invite.code);
    const after = await api.listMyInvites();
    expect(after.filter((entry) => entry.code === invite.code && !entry.usedAt)).toEqual([]);
  });

  it("lists no group sessions and no group unread counts for a new user", async () => {
    signInAs(await createUser(server));
    expect(await api.listGroupSessions()).toEqual([]);
    expect((await api.getGroupUnreadCounts()).unreadCounts ?? {}).toEqual({});
  });

  it("raises auth:required with the path and query of a refused token", async () => {
    setToken("not.a.token");
    await expect(api.getMessageHistory(7, 5)).rejects.toThrow(/^401( |$)/);
    expect(emitted).toEqual([["auth:required", { reason: "http 401 /messages/history?buddyId=7&limit=5" }]]);
    expect(getToken()).toBe("not.a.token");
  });
});
