import { afterEach, describe, expect, it, vi } from "vitest";
import { isAuthClose, nextFailureStep, reauthReasonFromClose } from "./closeRules";
import { fakeSessionState, tokenFor } from "./fakeSessionState";
import { tokenUserId } from "./tokenUserId";
import { createWakeResync } from "./wakeResync";

describe("close rules", () => {
  it.each<[number, string, string | null]>([
    [1008, "", "ws policy"],
    [1008, "bad token", "ws 1008 bad token"],
    [4001, "POLICY violated", "ws 4001 POLICY violated"],
    [4000, "Bad Token here", "ws 4000 Bad Token here"],
    [1000, " policy ", "ws 1000  policy"],
    [1000, "window close", null],
    [1006, "", null],
    [4000, "hello timeout", null],
    [1001, "idle timeout", null],
  ])("a close %i %j asks for a sign-in with %j", (code, reason, reauthReason) => {
    expect(isAuthClose(code, reason)).toBe(reauthReason !== null);
    if (reauthReason !== null) expect(reauthReasonFromClose(code, reason)).toBe(reauthReason);
    expect(nextFailureStep(2, { kind: "close", code, reason })).toEqual(
      reauthReason === null ? { count: 3, reauthReason: null, logOut: false } : { count: 2, reauthReason, logOut: false },
    );
  });

  it("logs out on the outcome that reaches the limit, and only on that one", () => {
    expect(nextFailureStep(4, { kind: "error" })).toMatchObject({ count: 5, logOut: true });
    expect(nextFailureStep(5, { kind: "close", code: 1006, reason: "" })).toMatchObject({ count: 6, logOut: false });
  });
});

describe("tokenUserId", () => {
  it.each<[string, string | null, number | null]>([
    ["a numeric sub", tokenFor(42), 42],
    ["a sub written as text", tokenFor("42"), 42],
    ["a sub of 0", tokenFor(0), null],
    ["a negative sub", tokenFor(-4), null],
    ["a sub that is a word", tokenFor("ann"), null],
    ["no sub", `h.${btoa("{}")}.s`, null],
    ["one piece", "abc", null],
    ["a payload that is not base64 JSON", "h.!!!.s", null],
    ["no token", null, null],
  ])("%s", (_name, token, id) => {
    expect(tokenUserId(token)).toBe(id);
  });

  it("reads the URL-safe alphabet without padding", () => {
    // {"sub":1,"n":"??>"} encodes with "-" and "_" and needs padding.
    const payload = btoa(JSON.stringify({ sub: 1, n: "??>" })).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    expect(payload).toMatch(/[-_]/);
    expect(tokenUserId(`h.${payload}.s`)).toBe(1);
  });
});

describe("wake resync gate", () => {
  afterEach(() => vi.useRealTimers());

  it("runs at most once in 8 s", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_750_000_000_000);
    const fake = fakeSessionState();
    const resync = createWakeResync(() => fake.deps, () => fake.deps.api as never);
    await resync();
    vi.setSystemTime(Date.now() + 5000);
    await resync();
    expect(fake.callsOf("api.listBuddies")).toHaveLength(1);
    vi.setSystemTime(Date.now() + 3000);
    await resync();
    expect(fake.callsOf("api.listBuddies")).toHaveLength(2);
  });
});
