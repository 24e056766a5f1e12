import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { createUser, findServerBinary, startServer, type TestServer, type TestUser } from "../../testing/server";
import { openSession } from "../../testing/socketSession";
import { setToken } from "../token";
import * as api from "./endpoints";

// Groups are created over the socket, so this file runs with the page's WebSocket (jsdom).
const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

let server: TestServer;
const signInAs = (user: TestUser) => setToken(user.token);

async function befriend(from: TestUser, to: TestUser) {
  signInAs(from);
  await api.requestBuddy(to.imId);
  signInAs(to);
  await api.acceptBuddy(from.userId);
}

describe.skipIf(!findServerBinary())("group endpoints against olva-server", () => {
  beforeAll(async () => {
    server = await startServer();
    base.url = server.base;
  });

  afterAll(async () => {
    await server?.stop();
  });

  it("lists a session, counts and pages its messages, marks it read and leaves it", async () => {
    const [ann, bob, cid] = [await createUser(server, "Ann"), await createUser(server, "Bob"), await createUser(server, "Cid")];
    await befriend(ann, bob);
    await befriend(ann, cid);
    const session = await openSession(server, ann);
    session.send("CREATE_GROUP_SESSION", { inviteUserIds: [bob.userId, cid.userId] });
    const sessionId = String((await session.next("GROUP_SESSION_CREATED")).data.sessionId);
    session.send("GROUP_MSG_SEND", { sessionId, body: "hello group", clientMsgId: "c_1", attachments: [] });
    await session.next("GROUP_MSG_RECV");

    signInAs(bob);
    const [listed] = await api.listGroupSessions();
    expect(listed).toMatchObject({ id: sessionId, creatorId: ann.userId });
    expect(Object.keys(listed.participants).sort()).toEqual([ann.userId, bob.userId, cid.userId].map(String).sort());
    expect((await api.getGroupUnreadCounts()).unreadCounts).toEqual({ [sessionId]: 1 });
    const history = await api.getGroupMessageHistory(sessionId, 300);
    expect(history.messages).toEqual([expect.objectContaining({ fromUserId: ann.userId, body: "hello group", id: expect.any(String) })]);

    await api.markGroupAsRead(sessionId);
    expect((await api.getGroupUnreadCounts()).unreadCounts?.[sessionId] ?? 0).toBe(0);
    await api.leaveGroupSession(sessionId);
    expect(await api.listGroupSessions()).toEqual([]);
    session.close();
  });
});
