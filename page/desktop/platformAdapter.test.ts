import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { listen } from "@velmo/event";
import { getMe, setPlatformAdapter, getPlatform } from "../shared";
import { startStubHttp, type StubHttp } from "../testing/stubHttp";
import { desktopPlatformAdapter } from "./platformAdapter";
import { installDesktopShell, type DesktopShell } from "./testShell";

const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../shared/addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

let stub: StubHttp;
beforeAll(async () => {
  stub = await startStubHttp();
  base.url = stub.base;
});
afterAll(() => stub.stop());

let shell: DesktopShell;
beforeEach(() => {
  shell = installDesktopShell({ windows: ["main", "chat-7", { label: "group-x", local: false }] });
  setPlatformAdapter(desktopPlatformAdapter);
});
afterEach(() => {
  shell.dispose();
  localStorage.clear();
});

describe("desktopPlatformAdapter", () => {
  it("says it is the desktop shell", () => {
    expect([desktopPlatformAdapter.isDesktopShell, desktopPlatformAdapter.isWeb]).toEqual([true, false]);
  });

  it("emit broadcasts to every window, the emitter's own included; listen hands over the payload alone", async () => {
    const heard: string[] = [];
    await listen("i18n:changed", (e) => heard.push(`main ${JSON.stringify(e.payload)}`));
    shell.as("chat-7");
    const stop = await desktopPlatformAdapter.listen!("i18n:changed", (payload) => heard.push(`chat ${JSON.stringify(payload)}`));
    await desktopPlatformAdapter.emit("i18n:changed", { lang: "da" });
    await shell.settle();
    expect(heard.sort()).toEqual(['chat {"lang":"da"}', 'main {"lang":"da"}']);
    expect(shell.emitted).toEqual([{ from: "chat-7", event: "i18n:changed", payload: { lang: "da" } }]);
    stop();
    await desktopPlatformAdapter.emit("i18n:changed", { lang: "en" });
    await shell.settle();
    expect(heard).toHaveLength(3);
  });

  it("rejects with the shell's error when the shell refuses", async () => {
    shell.as("group-x");
    await expect(desktopPlatformAdapter.emit("auth:required", {})).rejects.toThrow(
      new Error("Command plugin:event|emit not allowed by ACL"),
    );
    shell.as("main");
    await expect(desktopPlatformAdapter.emit("auth required", {})).rejects.toThrow(
      new Error("invalid event name: auth required"),
    );
  });

  it("carries a 401 from a conversation window's REST call to the main window", async () => {
    const reasons: unknown[] = [];
    await listen<{ reason: string }>("auth:required", (e) => reasons.push(e.payload.reason));
    shell.as("chat-7");
    localStorage.setItem("im_token", "stale");
    stub.reply({ status: 401, statusText: "Unauthorized", body: "bad token" });
    expect(getPlatform()).toBe(desktopPlatformAdapter);
    await expect(getMe()).rejects.toThrow("401 bad token");
    await shell.settle();
    expect(reasons).toEqual(["http 401 /me"]);
  });
});
