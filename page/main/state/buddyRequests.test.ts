import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import * as api from "../../shared/api/endpoints";
import { clearToken, setToken } from "../../shared/token";
import { initI18n } from "../../shared";
import { createUser, findServerBinary } from "../../testing/server";
import { createHarness, type Harness } from "../testing/harness";
import { useServer } from "../testing/useServer";
import { createBuddyRequests, IM_ID_MISSING, normalizeImId, type BuddyRequestOps } from "./buddyRequests";
import { createRefresh, type Refresh } from "./refresh";
import { testServer } from "../testing/addresses";
import { patiently } from "../testing/patience";

vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));

let h: Harness;
let refresh: Refresh;
let requests: BuddyRequestOps;

function start() {
  h = createHarness();
  refresh = createRefresh(h.core);
  requests = createBuddyRequests(h.core, refresh);
}

beforeAll(() => void initI18n("en"));
afterEach(async () => {
  vi.useRealTimers();
  refresh?.cancelScheduled();
  await h?.dispose();
  clearToken();
});

it.each([
  ["  483   921\t774 ", "483 921 774"],
  ["483921774", "483921774"],
  [" \n ", ""],
])("the IM ID %j is sent as %j", (typed, sent) => {
  expect(normalizeImId(typed)).toBe(sent);
});

it("keeps the add-buddy dialog open with a fixed text when no IM ID is typed", async () => {
  start();
  h.store.set({ addBuddyOpen: true, addBuddyValue: "   " });
  await requests.addBuddy();
  expect(h.store.get()).toMatchObject({ addBuddyOpen: true, banner: { text: IM_ID_MISSING } });
});

describe.skipIf(!findServerBinary())("buddy requests and refreshes against olva-server", () => {
  const serverOf = useServer((url) => (testServer.base = url));

  it("asks by the IM ID typed with stray blanks, closes the dialog and refreshes the lists", async () => {
    const [ann, bob] = [await createUser(serverOf(), "Ann"), await createUser(serverOf(), "Bob")];
    start();
    setToken(ann.token);
    h.store.set({ addBuddyOpen: true, addBuddyValue: `  ${bob.imId.replace(/ /g, "   ")} ` });
    await requests.addBuddy();
    expect(h.store.get()).toMatchObject({ addBuddyOpen: false, addBuddyValue: "", banner: null });
    expect(h.store.get().pending).toEqual([]);
    await vi.waitFor(() => expect(h.store.get().pending).toEqual([expect.objectContaining({ userId: bob.userId })]), patiently);
    setToken(bob.token);
    expect(await api.listPending()).toEqual([expect.objectContaining({ userId: ann.userId })]);
  });

  it("keeps the dialog and its text when the server refuses the IM ID", async () => {
    const ann = await createUser(serverOf(), "Ann");
    start();
    setToken(ann.token);
    h.store.set({ addBuddyOpen: true, addBuddyValue: "000 000 000" });
    await requests.addBuddy();
    expect(h.store.get()).toMatchObject({ addBuddyOpen: true, addBuddyValue: "000 000 000" });
    expect(h.store.get().banner?.text).not.toBe("");
  });

  it("closes the pending dialog after declining the last request, not after accepting one", async () => {
    const [ann, bob, cid] = [await createUser(serverOf(), "Ann"), await createUser(serverOf(), "Bob"), await createUser(serverOf(), "Cid")];
    for (const asker of [bob, cid]) {
      setToken(asker.token);
      await api.requestBuddy(ann.imId);
    }
    start();
    setToken(ann.token);
    h.store.set({ pendingOpen: true });
    await requests.acceptPendingRequest(bob.userId);
    expect(h.store.get().pendingOpen).toBe(true);
    await requests.declinePendingRequest(cid.userId);
    expect(h.store.get()).toMatchObject({ pendingOpen: false, pending: [], buddies: [expect.objectContaining({ userId: bob.userId })] });
  });

  it("shows a failed refresh in the banner and keeps the lists; a failed first one logs out", async () => {
    const ann = await createUser(serverOf(), "Ann");
    start();
    setToken(ann.token);
    await refresh.refreshAll();
    h.store.set({ buddies: [{ userId: 99, imId: "x", displayName: "kept" }] });
    await serverOf().revokeTokens(ann.userId);

    expect(await refresh.refreshAll()).toEqual([]);
    expect(h.store.get()).toMatchObject({ loading: false, buddies: [{ userId: 99 }], banner: { text: "Your session has expired. Please log in again." } });
    expect(h.onLogout).not.toHaveBeenCalled();

    expect(await refresh.refreshAll(true)).toEqual([]);
    expect(h.stopSocket).toHaveBeenCalledWith("initial refresh failed");
    expect(h.onLogout).toHaveBeenCalledTimes(1);
    // The sign-in screen that follows says why, in the words of a failed refresh.
    expect(h.onLogout).toHaveBeenCalledWith({ error: expect.any(Error), options: { actionKey: "actions.fetchBuddyList" } });
  });

  it("loads every list and both unread maps, the presence only in the first refresh", async () => {
    const [ann, bob] = [await createUser(serverOf(), "Ann"), await createUser(serverOf(), "Bob")];
    setToken(ann.token);
    await api.requestBuddy(bob.imId);
    setToken(bob.token);
    await api.acceptBuddy(ann.userId);
    await api.sendMessage(ann.userId, "hi");
    start();
    setToken(ann.token);
    h.store.set({ banner: { text: "old" } });
    await refresh.refreshAll(true);
    const state = h.store.get();
    expect(state).toMatchObject({ banner: null, loading: false, buddies: [{ userId: bob.userId }], unreadCounts: { [bob.userId]: 1 }, groupUnreadCounts: {} });
    expect(state.presence[bob.userId]).toMatchObject({ state: expect.any(String) });

    h.store.set({ presence: {} });
    await refresh.refreshAll();
    expect(h.store.get().presence).toEqual({});
  });
});
