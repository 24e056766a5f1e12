// A user with buddies on a real olva-server at the address the page was built against.
import { startServer } from "../../e2e/lib/server.mjs";

/** Starts a server and makes `me` plus `buddies` accounts, each a buddy of `me`. */
export async function startScene({ buddies = 3, names = ["Bob", "Cyd", "Dee", "Eve", "Fay"] } = {}) {
  const server = await startServer();
  const me = await server.account("Ann");
  const friends = [];
  for (let i = 0; i < buddies; i++) {
    const buddy = await server.account(names[i] ?? `Buddy ${i + 1}`);
    await server.befriend(me, buddy);
    friends.push(buddy);
  }
  return { server, me, buddies: friends };
}

/** The conversation window's route for `buddy`, with the query the main window writes. */
export function chatRoute(me, buddy) {
  const query = new URLSearchParams({ buddy: buddy.imId, name: buddy.displayName, uid: String(buddy.userId), myName: me.displayName });
  return `/chat?${query.toString().replace(/\+/g, "%20")}`;
}

/** Calls `once(run, scene)` for each of `runs` runs against one scene; its server stops however they end. */
export async function eachRun(runs, once, options = { buddies: 1 }) {
  const scene = await startScene(options);
  const results = [];
  try {
    for (let run = 0; run < runs; run++) results.push(await once(run, scene));
  } finally {
    await scene.server.stop();
  }
  return results;
}
