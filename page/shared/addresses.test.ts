import { describe, expect, it } from "vitest";
import { DEV_HTTP_BASE, isLocalDevPage, resolveHttpBase, resolveWsUrl, toWebSocketUrl, type PageLocation } from "./addresses";
import type { BuildEnv } from "./env";

const DEFAULT = "https://chat.example.org";
const shellPage: PageLocation = { protocol: "olva:", hostname: "localhost", port: "" };
const page = (url: string): PageLocation => new URL(url);

describe("server addresses", () => {
  it.each<[string, BuildEnv, PageLocation | undefined, string, string]>([
    ["release build in the shell", { MODE: "production" }, shellPage, DEFAULT, "wss://chat.example.org/ws"],
    ["development mode", { MODE: "development" }, shellPage, DEV_HTTP_BASE, "ws://127.0.0.1:3001/ws"],
    ["dev page on 5173", { MODE: "production" }, page("http://localhost:5173/"), DEV_HTTP_BASE, "ws://127.0.0.1:3001/ws"],
    ["dev page by address on 4173", { MODE: "production" }, page("https://127.0.0.1:4173/chat"), DEV_HTTP_BASE, "ws://127.0.0.1:3001/ws"],
    ["loopback page on another port", { MODE: "production" }, page("http://localhost:8080/"), DEFAULT, "wss://chat.example.org/ws"],
    ["no page location", {}, undefined, DEFAULT, "wss://chat.example.org/ws"],
    ["base override", { MODE: "development", BUILD_HTTP_BASE: "http://10.0.0.2:9000" }, shellPage, "http://10.0.0.2:9000", "ws://10.0.0.2:9000/ws"],
    ["empty base override counts as set", { BUILD_HTTP_BASE: "" }, shellPage, "", "ws:///ws"],
    ["socket override wins over the base override", { BUILD_HTTP_BASE: "http://a:1", BUILD_WS_URL: "wss://b/sock" }, shellPage, "http://a:1", "wss://b/sock"],
  ])("%s", (_name, env, location, httpBase, wsUrl) => {
    const base = resolveHttpBase(env, location, DEFAULT);
    expect(base).toBe(httpBase);
    expect(resolveWsUrl(env, base)).toBe(wsUrl);
  });

  it("treats an unreadable page location as no dev page", () => {
    const broken = {
      get protocol(): string {
        throw new Error("denied");
      },
    } as unknown as PageLocation;
    expect(isLocalDevPage(broken)).toBe(false);
  });

  it.each([
    ["https://h", "wss://h/ws"],
    ["http://127.0.0.1:3001", "ws://127.0.0.1:3001/ws"],
    ["https://h/api/", "wss://h/api/ws"],
    ["h:8080", "ws://h:8080/ws"],
    ["https://h//", "wss://h//ws"],
    ["ws://h", "ws://h/ws"],
    // Any letter case, and a secure socket scheme stays secure.
    ["HTTPS://h", "wss://h/ws"],
    ["Http://h", "ws://h/ws"],
    ["wss://h/", "wss://h/ws"],
  ])("socket address of %s is %s", (base, ws) => {
    expect(toWebSocketUrl(base)).toBe(ws);
  });
});
