// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../testing/memoryStorage";
import { startStubHttp, type StubHttp, type StubReply } from "../../testing/stubHttp";
import { setPlatformAdapter } from "../platform";
import { getToken, setToken } from "../token";
import { NO_TOKEN_IN_REPLY, login, registerInviteOnly } from "./auth";
import * as api from "./endpoints";
import { LONG_REQUEST_LIMIT_MS, withDeadline } from "./deadline";
import { REDIRECT_NOT_FOLLOWED, apiFetch, ensureOk, fetchWithToken } from "./http";
import { toUserErrorMessage } from "../errors";
import { initI18n } from "../i18n";

const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

let stub: StubHttp;
const emitted: unknown[][] = [];

beforeAll(async () => {
  stub = await startStubHttp();
  base.url = stub.base;
  vi.stubGlobal("localStorage", new MemoryStorage());
});

afterAll(async () => {
  vi.unstubAllGlobals();
  await stub.stop();
});

beforeEach(() => {
  localStorage.clear();
  stub.requests.length = 0;
  emitted.length = 0;
  stub.reply({ status: 200, body: "{}", contentType: "application/json" });
  setPlatformAdapter({ emit: async (...args) => void emitted.push(args) });
});

const png = () => new File([new Uint8Array([137, 80, 78, 71])], "cat.png", { type: "image/png" });

const authenticatedCalls: [string, () => Promise<unknown>][] = [
  ["apiFetch", () => apiFetch("/me")],
  ["uploadAttachment", () => api.uploadAttachment(png())],
  ["listBuddies", () => api.listBuddies()],
  ["listPending", () => api.listPending()],
  ["requestBuddy", () => api.requestBuddy("123 456 789")],
  ["acceptBuddy", () => api.acceptBuddy(2)],
  ["declineBuddy", () => api.declineBuddy(2)],
  ["getMe", () => api.getMe()],
  ["updateMe", () => api.updateMe("A")],
  ["fetchUserAvatar", () => api.fetchUserAvatar(2, 1)],
  ["listDefaultAvatars", () => api.listDefaultAvatars()],
  ["setDefaultAvatar", () => api.setDefaultAvatar("1")],
  ["sendMessage", () => api.sendMessage(2, "hi", [])],
  ["getMessageHistory", () => api.getMessageHistory(2, 5)],
  ["getUnreadCounts", () => api.getUnreadCounts()],
  ["markAsRead", () => api.markAsRead(2)],
  ["getAllPresence", () => api.getAllPresence()],
  ["listGroupSessions", () => api.listGroupSessions()],
  ["getGroupMessageHistory", () => api.getGroupMessageHistory("s", 300)],
  ["getGroupUnreadCounts", () => api.getGroupUnreadCounts()],
  ["markGroupAsRead", () => api.markGroupAsRead("s")],
  ["leaveGroupSession", () => api.leaveGroupSession("s")],
  ["listMyInvites", () => api.listMyInvites()],
  ["createInvite", () => api.createInvite()],
  ["revokeInvite", () => api.revokeInvite("c")],
];

describe("requests without a token", () => {
  it.each(authenticatedCalls)("%s fails with missing token and sends nothing", async (_name, call) => {
    await expect(call()).rejects.toThrow(/^missing token$/);
    expect(stub.requests).toEqual([]);
  });
});

describe("request forms", () => {
  beforeEach(() => setToken("tok"));

  it.each<[string, () => Promise<unknown>, string]>([
    ["history with a limit", () => api.getMessageHistory(7, 5), "/messages/history?buddyId=7&limit=5"],
    ["history without limit or before", () => api.getMessageHistory(7, 0), "/messages/history?buddyId=7"],
    ["history before a message", () => api.getMessageHistory(7, 40, "m 1&x"), "/messages/history?buddyId=7&limit=40&before=m+1%26x"],
    ["group history", () => api.getGroupMessageHistory("s-1", 300), "/group-messages/history?sessionId=s-1&limit=300"],
    ["group history without limit", () => api.getGroupMessageHistory("s-1", 0), "/group-messages/history?sessionId=s-1"],
    ["avatar version 3", () => api.fetchUserAvatar(3, 3), "/users/3/avatar?v=3"],
    ["avatar version as text", () => api.fetchUserAvatar(3, "4"), "/users/3/avatar?v=4"],
    ["avatar version 0", () => api.fetchUserAvatar(3, 0), "/users/3/avatar"],
    ["avatar without version", () => api.fetchUserAvatar(3), "/users/3/avatar"],
    ["avatar version not a number", () => api.fetchUserAvatar(3, "new"), "/users/3/avatar"],
    ["revoking a code", () => api.revokeInvite("a b&c"), "/invites?code=a%20b%26c"],
  ])("%s", async (_name, call, url) => {
    await call();
    expect(stub.requests.map((request) => request.url)).toEqual([url]);
  });

  it("sends the bearer token in place of a caller's authorisation", async () => {
    await apiFetch("/x", { headers: { Authorization: "Basic abc" } });
    expect(stub.requests[0].headers.authorization).toBe("Bearer tok");
  });

  it.each<[string, () => Promise<unknown>, string | undefined, string]>([
    ["a JSON body", () => api.sendMessage(2, "hi"), "application/json", '{"toUserId":2,"body":"hi","attachments":[]}'],
    ["a caller's content type", () => apiFetch("/x", { method: "POST", body: "a", headers: { "Content-Type": "text/plain" } }), "text/plain", "a"],
    ["no body", () => api.createInvite(), undefined, ""],
  ])("labels %s", async (_name, call, contentType, body) => {
    // Only the request is looked at here; the stub's {} is no invite.
    await call().catch(() => undefined);
    expect(stub.requests[0].headers["content-type"]).toBe(contentType);
    expect(stub.requests[0].body.toString()).toBe(body);
  });

  it("uploads a file as a multipart form under its own name", async () => {
    await api.uploadAttachment(png());
    const [request] = stub.requests;
    expect([request.method, request.url]).toEqual(["POST", "/attachments"]);
    expect(request.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(request.headers.authorization).toBe("Bearer tok");
    const body = request.body.toString("latin1");
    expect(body).toContain('name="file"; filename="cat.png"');
    expect(body).toContain("Content-Type: image/png");
  });
});

describe("failures", () => {
  beforeEach(() => setToken("tok"));

  const page = "<!DOCTYPE html><html><head><title>500</title></head><body><h1>Internal Server Error</h1></body></html>";
  it.each<[string, () => Promise<unknown>, StubReply, string, string | null]>([
    ["401 with a body", () => api.getMessageHistory(7, 5), { status: 401, body: "bad token" }, "401 bad token", "http 401 /messages/history?buddyId=7&limit=5"],
    ["401 without a body", () => api.getMe(), { status: 401 }, "401 Unauthorized", "http 401 /me"],
    ["401 of an avatar", () => api.fetchUserAvatar(7, 3), { status: 401 }, "401 Unauthorized", "http 401 /users/7/avatar"],
    ["401 of an upload", () => api.uploadAttachment(png()), { status: 401 }, "401 Unauthorized", "http 401 /attachments"],
    ["403 with a body", () => api.listBuddies(), { status: 403, body: "nope \n" }, "403 nope", null],
    ["500 without a body", () => api.listBuddies(), { status: 500 }, "500 Internal Server Error", null],
    ["500 with the server's status text", () => api.requestBuddy("x"), { status: 500, statusText: "Boom" }, "500 Boom", null],
    ["500 with an HTML page", () => api.listBuddies(), { status: 500, contentType: "text/html; charset=utf-8", body: page }, "500 Internal Server Error", null],
    ["502 whose body begins with a tag, whatever its type", () => api.sendMessage(2, "hi"), { status: 502, contentType: "text/plain", body: "\n  <html>gateway</html>" }, "502 Bad Gateway", null],
    ["401 with a page that says it is HTML", () => api.getMe(), { status: 401, contentType: "TEXT/HTML", body: "Sign in first" }, "401 Unauthorized", "http 401 /me"],
    ["400 with a text that holds a tag", () => api.updateMe("x"), { status: 400, body: '{"error":"<b> is not allowed"}' }, '400 {"error":"<b> is not allowed"}', null],
  ])("%s", async (_name, call, reply, message, reason) => {
    stub.reply(reply);
    await expect(call()).rejects.toThrow(new Error(message));
    expect(emitted).toEqual(reason === null ? [] : [["auth:required", { reason }]]);
    expect(stub.requests).toHaveLength(1);
  });

  it("still fails with the status when the event cannot be sent", async () => {
    setPlatformAdapter({ emit: () => Promise.reject(new Error("Command plugin:event|emit not allowed by ACL")) });
    stub.reply({ status: 401, body: "bad token" });
    await expect(api.getMe()).rejects.toThrow("401 bad token");
  });

  it("fails a JSON reply with an empty body but not a call without reply", async () => {
    stub.reply({ status: 200, body: "" });
    await expect(api.markAsRead(2)).rejects.toThrow(SyntaxError);
    await expect(api.requestBuddy("123")).resolves.toBeUndefined();
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ["default avatars without items", () => api.listDefaultAvatars(), "{}"],
    ["invites that are not a list", () => api.listMyInvites(), '{"invites":"none"}'],
  ])("reads %s as an empty list", async (_name, call, body) => {
    stub.reply({ status: 200, body });
    await expect(call()).resolves.toEqual([]);
  });
});

describe("redirects", () => {
  let elsewhere: StubHttp;
  beforeAll(async () => {
    elsewhere = await startStubHttp();
  });
  afterAll(() => elsewhere.stop());
  beforeEach(() => {
    setToken("tok");
    elsewhere.requests.length = 0;
    elsewhere.reply({ status: 200, body: '{"msgId":"m1","timestamp":1,"token":"t2"}', contentType: "application/json" });
  });

  const download = () =>
    fetchWithToken("/attachments/a1", "tok", {}, LONG_REQUEST_LIMIT_MS, async (response) => (response.ok ? response.blob() : null));

  it.each<[string, () => Promise<unknown>, number, boolean]>([
    ["a message", () => api.sendMessage(2, "for Bob only"), 307, true],
    ["an upload", () => api.uploadAttachment(png()), 308, true],
    ["a list", () => api.listBuddies(), 302, true],
    ["a sign-in", () => login("a@b.c", "pw"), 303, true],
    ["a download, refused as its reader refuses any failure", download, 301, false],
  ])("%s is not followed and fails as a redirect", async (_name, call, status, fails) => {
    // A body, as many servers send with a redirect: it must not become the failure's text.
    stub.reply({ status, body: "Moved elsewhere", headers: { Location: `${elsewhere.base}/messages` } });
    if (fails) await expect(call()).rejects.toThrow(new Error(REDIRECT_NOT_FOLLOWED));
    else await expect(call()).resolves.toBeNull();
    expect(stub.requests).toHaveLength(1);
    expect(elsewhere.requests).toEqual([]);
    expect(getToken()).toBe("tok");
  });

  it("hands on the web view's opaque redirect reply through the deadline's watch", async () => {
    // The web view's form of a redirect not followed: status 0 and a body, which no Response can be made with.
    const opaque = {
      type: "opaqueredirect",
      status: 0,
      statusText: "",
      headers: new Headers(),
      body: new ReadableStream(),
      text: async () => "",
    } as unknown as Response;
    const call = withDeadline("/messages", 1000, async ({ watch }) => ensureOk(watch(opaque), "/messages"));
    await expect(call).rejects.toThrow(new Error(REDIRECT_NOT_FOLLOWED));
  });

  it.each([
    ["en", "The server is having problems right now. Try again soon."],
    ["da", "Serveren har problemer lige nu. Prøv igen om lidt."],
  ])("tells the user in %s that the server is at fault", async (lang, sentence) => {
    await initI18n(lang);
    stub.reply({ status: 307, headers: { Location: `${elsewhere.base}/messages` } });
    const failure = await api.sendMessage(2, "for Bob only").catch((error: unknown) => error);
    expect(toUserErrorMessage(failure)).toBe(sentence);
    await initI18n("en");
  });
});

describe("replies of the wrong shape", () => {
  beforeAll(() => initI18n("en"));
  beforeEach(() => setToken("tok"));

  const bad = Symbol("fails");
  // [endpoint, reply body, what it gives, or `bad` for a failure with the text of a failed call]
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ["/buddies", api.listBuddies, "{}", bad],
    ["/buddies", api.listBuddies, "42", bad],
    ["/buddies", api.listBuddies, "null", bad],
    ["/buddies", api.listBuddies, "[null]", []],
    ["/buddies", api.listBuddies, '[7, "x", [], {"userId": "x"}, {"userId": 0}, {"userId": "7", "imId": 123, "displayName": {"a": 1}}]', [
      { userId: 7, imId: "123", displayName: "" },
    ]],
    ["/buddies/pending", api.listPending, '{"items": []}', bad],
    ["/buddies/pending", api.listPending, "[null]", []],
    ["/buddies/pending", api.listPending, '[{"userId": 2, "imId": "1", "displayName": {"first": "Bo"}, "requestDirection": ["outgoing"]}]', [
      { userId: 2, imId: "1", displayName: "", requestDirection: "" },
    ]],
    ["/group-sessions", api.listGroupSessions, "{}", bad],
    ["/group-sessions", api.listGroupSessions, "42", bad],
    ["/group-sessions", api.listGroupSessions, "[null]", []],
    ["/group-sessions", api.listGroupSessions, '[{"id": ""}, {"id": 5, "name": 12, "participants": {"2": {"n": 1}, "3": "Cy"}, "participantCount": "x", "lastActivity": "3", "creatorId": null}]', [
      { id: "5", name: "12", participants: { "2": "", "3": "Cy" }, participantCount: 0, lastActivity: 3, creatorId: 0 },
    ]],
    ["/group-sessions", api.listGroupSessions, '[{"id": "s", "participants": ["Bo"]}]', [
      { id: "s", name: "", participants: {}, participantCount: 0, lastActivity: 0, creatorId: 0 },
    ]],
    ["/me", api.getMe, "42", bad],
    ["/me", api.getMe, "{}", bad],
    ["/me", api.getMe, "[]", bad],
    ["/me", api.getMe, '{"userId": 4, "displayName": 99, "imId": {"x": 1}}', { userId: 4, displayName: "99", imId: "" }],
    ["/presence/all", api.getAllPresence, "{}", bad],
    ["/presence/all", api.getAllPresence, '[null, {"userId": 3, "state": 1, "note": {}, "avatarVersion": "2"}]', [
      { userId: 3, state: "1", note: "", nowPlaying: "", avatarVersion: 2, device: "" },
    ]],
    ["/messages/unread-counts", api.getUnreadCounts, "[1]", bad],
    ["/messages/unread-counts", api.getUnreadCounts, '{"unreadCounts": {"7": "2", "x": 1, "8": {}}}', { unreadCounts: { "7": 2, "8": 0 } }],
    ["/messages/unread-counts", api.getUnreadCounts, '{"unreadCounts": 5}', { unreadCounts: {} }],
    ["/messages/history?buddyId=7", () => api.getMessageHistory(7), '{"messages": [null, {"id": 1, "fromUserId": 7, "body": {}, "tsUnix": "9", "attachments": [{"id": 2, "localPath": "/etc/passwd"}]}], "hasMore": 1}', {
      messages: [{ id: "1", fromUserId: 7, body: "", tsUnix: 9, attachments: [{ id: "2", sha256: "", mime: "", filename: "" }] }],
      hasMore: true,
    }],
    ["/messages", () => api.sendMessage(2, "hi"), '"sent"', bad],
  ])("%s answering %s", async (path, call, body, expected) => {
    stub.reply({ status: 200, body, contentType: "application/json" });
    if (expected !== bad) {
      await expect(call()).resolves.toEqual(expected);
      return;
    }
    const failure = await call().then(() => null, (error: unknown) => error);
    expect(failure).toEqual(new Error(`Unexpected JSON reply from ${path}`));
    expect(toUserErrorMessage(failure, { actionKey: "actions.fetchBuddyList" })).toBe(
      "Something went wrong while trying to fetch the buddy list. Try again.",
    );
  });
});

describe("time limits", () => {
  beforeAll(() => initI18n("en"));
  beforeEach(() => {
    setToken("tok");
    // Only the request's own clock (and the stub's pacing) is faked; the socket is real.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });
  afterEach(() => vi.useRealTimers());

  const ticks = async () => {
    for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
  };
  /** The call's outcome so far: "pending", its value, or its error. */
  const watch = (call: () => Promise<unknown>) => {
    const seen: { outcome: unknown } = { outcome: "pending" };
    void call().then(
      (value) => (seen.outcome = value ?? "resolved"),
      (error: unknown) => (seen.outcome = error),
    );
    return seen;
  };
  /** Moves the clock on by `ms` in steps, letting the socket's traffic in between. */
  const pass = async (ms: number, step = 1000) => {
    for (let done = 0; done < ms; done += step) {
      vi.advanceTimersByTime(Math.min(step, ms - done));
      await ticks();
    }
  };
  /** Waits (on the socket, not the clock) until the stub has the request and its pacing has begun. */
  const arrived = async () => {
    while (stub.requests.length === 0) await ticks();
  };
  const timedOut = (path: string, limitMs: number) => new Error(`Request to ${path} timed out after ${limitMs / 1000} s`);
  const bytes = (size: number) => new Uint8Array(size).fill(7);

  it.each<[string, () => Promise<unknown>, "before-headers" | "after-headers", number, string]>([
    ["listBuddies, stalled after its headers", api.listBuddies, "after-headers", 30_000, "/buddies"],
    ["getMe, stalled before its headers", api.getMe, "before-headers", 30_000, "/me"],
    ["a call without reply", () => api.requestBuddy("1"), "before-headers", 30_000, "/buddies/request"],
    ["an avatar", () => api.fetchUserAvatar(3, 2), "after-headers", 30_000, "/users/3/avatar?v=2"],
    ["an upload", () => api.uploadAttachment(png()), "after-headers", 120_000, "/attachments"],
    ["a sign-in", () => login("a@b.c", "pw"), "after-headers", 120_000, "/auth/login"],
    // The upload's progress cannot be seen: the wait for the reply grows by a second per 8 KiB sent.
    ["a 1 MiB upload", () => api.uploadAttachment(new File([bytes(1 << 20)], "big.png")), "before-headers", 248_000, "/attachments"],
    ["2 MiB of raw bytes", () => fetchWithToken("/me/avatar", "tok", { method: "PUT", body: bytes(2 << 20) }, LONG_REQUEST_LIMIT_MS, async () => null), "before-headers", 376_000, "/me/avatar"],
  ])("%s gives up after its limit and fails with the time-out text", async (_name, call, stall, limit, path) => {
    stub.reply({ status: 200, contentType: "application/json", stall });
    const stalled = stub.stalled();
    const seen = watch(call);
    await stalled;
    await ticks();
    vi.advanceTimersByTime(limit - 1);
    await ticks();
    expect(seen.outcome).toBe("pending");
    vi.advanceTimersByTime(1);
    await ticks();
    expect(seen.outcome).toEqual(timedOut(path, limit));
    expect(toUserErrorMessage(seen.outcome, { actionKey: "actions.fetchBuddyList" })).toBe(
      "The connection took too long while trying to fetch the buddy list. Try again.",
    );
  });

  const buddies = JSON.stringify(Array.from({ length: 40 }, (_, i) => ({ userId: i + 1, imId: String(i), displayName: `Buddy ${i}` })));
  const download = () =>
    fetchWithToken("/attachments/a1", "tok", {}, LONG_REQUEST_LIMIT_MS, async (response) => new Uint8Array(await response.arrayBuffer()).length);

  it.each<[string, () => Promise<unknown>, string, { pieces: number; everyMs: number }, unknown]>([
    ["a buddy list, a piece every 20 s under its 30 s", api.listBuddies, buddies, { pieces: 12, everyMs: 20_000 }, expect.arrayContaining([expect.objectContaining({ userId: 40 })])],
    ["a download, a piece every 100 s under its 120 s", download, "x".repeat(64 * 1024), { pieces: 6, everyMs: 100_000 }, 64 * 1024],
  ])("%s arrives whole, however long it takes", async (_name, call, body, pace, expected) => {
    stub.reply({ status: 200, contentType: "application/json", body, trickle: pace });
    const seen = watch(call);
    await arrived();
    await pass(pace.pieces * pace.everyMs + 1000);
    expect(seen.outcome).toEqual(expected);
  });

  it("fails once a moving reply stops, a limit after its last piece", async () => {
    stub.reply({ status: 200, contentType: "application/json", body: buddies, trickle: { pieces: 5, everyMs: 20_000, end: "stall" } });
    const seen = watch(api.listBuddies);
    await arrived();
    // Four pieces, the last at 80 s; then nothing.
    await pass(80_000);
    await pass(29_000);
    expect(seen.outcome).toBe("pending");
    await pass(1000);
    expect(seen.outcome).toEqual(timedOut("/buddies", 30_000));
  });
});

describe("sign-in", () => {
  it("posts the credentials without a token and stores the one returned", async () => {
    stub.reply({ status: 200, body: '{"token":"t1"}' });
    await expect(login("a@b.c", " pw ")).resolves.toBe("t1");
    await expect(registerInviteOnly("a@b.c", "pw", "Ann", "INV")).resolves.toBe("t1");
    expect(getToken()).toBe("t1");
    expect(stub.requests.map((request) => [request.method, request.url, request.headers.authorization, request.headers["content-type"], JSON.parse(request.body.toString())])).toEqual([
      ["POST", "/auth/login", undefined, "application/json", { email: "a@b.c", password: " pw " }],
      ["POST", "/auth/register", undefined, "application/json", { email: "a@b.c", password: "pw", displayName: "Ann", inviteCode: "INV" }],
    ]);
  });

  it.each([
    ["a plain sentence", { status: 401, body: "Invalid email or password" }, "Invalid email or password"],
    ["an empty body", { status: 401 }, "401 Unauthorized"],
    ["an HTML page", { status: 502, contentType: "text/html", body: "<html><body>Bad gateway</body></html>" }, "502 Bad Gateway"],
    ["a success without a token", { status: 200, body: "{}" }, NO_TOKEN_IN_REPLY],
    ["a success with an empty token", { status: 200, body: '{"token":""}' }, NO_TOKEN_IN_REPLY],
    ["a success that is not JSON", { status: 200, body: "ok" }, NO_TOKEN_IN_REPLY],
  ])("fails on %s and stores nothing", async (_name, reply, message) => {
    stub.reply(reply);
    await expect(login("a@b.c", "pw")).rejects.toThrow(new Error(message));
    await expect(registerInviteOnly("a@b.c", "pw", "Ann", "INV")).rejects.toThrow(new Error(message));
    expect(getToken()).toBeNull();
    expect(emitted).toEqual([]);
  });
});
