// Test fixture on a real olva-server: Bob's group with Ann and Cid, a message from each of the two,
// and Cid gone again, so Ann's history holds a sender who is neither her buddy nor still in the group.
import { befriend } from "../../group/testing/befriend";
import { createUser, type TestServer, type TestUser } from "../../testing/server";
import { openSession } from "../../testing/socketSession";
import { useServer } from "./useServer";

export interface GroupScene {
  ann: TestUser;
  bob: TestUser;
  cid: TestUser;
  sessionId: string;
}

export async function groupScene(server: TestServer): Promise<GroupScene> {
  const [ann, bob, cid] = [await createUser(server, "Ann"), await createUser(server, "Bob"), await createUser(server, "Cid")];
  await befriend(server, ann, bob);
  await befriend(server, bob, cid);
  const bobs = await openSession(server, bob);
  bobs.send("CREATE_GROUP_SESSION", { inviteUserIds: [ann.userId, cid.userId] });
  const sessionId = String((await bobs.next("GROUP_SESSION_CREATED")).data.sessionId);
  const cids = await openSession(server, cid);
  for (const [session, body] of [
    [bobs, "from Bob"],
    [cids, "from Cid"],
  ] as const) {
    session.send("JOIN_GROUP_SESSION", { sessionId });
    session.send("GROUP_MSG_SEND", { sessionId, body, clientMsgId: body, attachments: [] });
    // A joining member is first sent the messages before it; wait for the echo of its own.
    while ((await session.next("GROUP_MSG_RECV")).data.body !== body);
  }
  const left = await fetch(`${server.base}/group-sessions/leave`, {
    method: "POST",
    headers: { Authorization: `Bearer ${cid.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ sessionId }),
  });
  if (!left.ok) throw new Error(`leave: ${left.status}`);
  bobs.close();
  cids.close();
  return { ann, bob, cid, sessionId };
}

/** A server with the scene for the enclosing suite; `onBase` learns its REST address. */
export function useGroupScene(onBase: (base: string) => void): () => GroupScene {
  let scene: GroupScene | undefined;
  useServer(onBase, async (server) => {
    scene = await groupScene(server);
  });
  return () => scene!;
}
