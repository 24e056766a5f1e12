import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createHash } from "node:crypto";
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { setPlatformAdapter } from "../shared";
import { cacheAttachment, extensionForMime } from "./attachmentCache";
import { desktopPlatformAdapter } from "./platformAdapter";
import { installDesktopShell, type DesktopShell } from "./testShell";

const base = vi.hoisted(() => ({ url: "" }));
vi.mock("../shared/addresses", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../shared/addresses")>()),
  get HTTP_BASE() {
    return base.url;
  },
}));

// A real server on loopback: GET /attachments/<id> answers from `files`.
const files = new Map<string, { status: number; body: Buffer }>();
const requests: { url: string; headers: IncomingHttpHeaders }[] = [];
let server: Server;

beforeAll(async () => {
  server = createServer((req, res) => {
    requests.push({ url: req.url ?? "", headers: req.headers });
    const file = files.get(decodeURIComponent((req.url ?? "").replace(/^\/attachments\//, "")));
    res.statusCode = file?.status ?? 404;
    res.end(file?.body ?? "not found");
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base.url = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

let shell: DesktopShell;
beforeEach(() => {
  shell = installDesktopShell();
  setPlatformAdapter(desktopPlatformAdapter);
  localStorage.setItem("im_token", "tok-1");
  files.clear();
  requests.length = 0;
});
afterEach(() => {
  shell.dispose();
  localStorage.clear();
});

const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 3]);
const sha = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");
const attachment = (over: Record<string, unknown> = {}) => ({
  id: "att/1",
  sha256: sha(png),
  mime: "image/png",
  filename: "a.png",
  ...over,
});

describe("extensionForMime", () => {
  it.each([
    ["image/png", "png"],
    ["IMAGE/PNG", "png"],
    ["image/jpeg", "jpg"],
    ["image/gif", "gif"],
    ["image/webp", "webp"],
    ["image/svg+xml", "bin"],
    ["application/octet-stream", "bin"],
    [undefined, "bin"],
  ])("%s → %s", (mime, ext) => expect(extensionForMime(mime)).toBe(ext));
});

describe("cacheAttachment", () => {
  it("downloads with the bearer token alone, writes the bytes under the digest's name, and never fetches it again", async () => {
    files.set("att/1", { status: 200, body: png });
    const path = await cacheAttachment(attachment({ sha256: sha(png).toUpperCase(), mime: "IMAGE/PNG" }));
    expect(path).toBe(shell.file("attachments", `${sha(png)}.png`));
    expect(readFileSync(path!)).toEqual(png);
    expect(requests.map((r) => [r.url, r.headers.authorization])).toEqual([["/attachments/att%2F1", "Bearer tok-1"]]);

    localStorage.clear();
    await expect(cacheAttachment(attachment())).resolves.toBe(path);
    expect(requests).toHaveLength(1);
  });

  it.each<[string, unknown]>([
    ["no sha256", attachment({ sha256: undefined })],
    ["an empty id", attachment({ id: "" })],
    ["a digest with a path separator", attachment({ sha256: "../../x" })],
    ["a digest that is not 64 hexadecimal digits", attachment({ sha256: "ab".repeat(31) + "zz" })],
    ["a value that is not an object", "att"],
  ])("caches nothing for %s and creates nothing", async (_what, value) => {
    files.set("att/1", { status: 200, body: png });
    await expect(cacheAttachment(value)).resolves.toBeNull();
    expect(requests).toEqual([]);
    expect(existsSync(shell.file("attachments"))).toBe(false);
  });

  it("writes nothing when the bytes do not have the digest the attachment names", async () => {
    files.set("att/1", { status: 200, body: Buffer.from("something else") });
    await expect(cacheAttachment(attachment())).resolves.toBeNull();
    expect(readdirSync(shell.file("attachments"))).toEqual([]);
  });

  it("gives null without a token, and for a refused download without a re-login prompt", async () => {
    const heard: unknown[] = [];
    const { listen } = await import("@velmo/event");
    await listen("auth:required", (e) => heard.push(e.payload));
    localStorage.clear();
    await expect(cacheAttachment(attachment())).resolves.toBeNull();
    expect(requests).toEqual([]);

    localStorage.setItem("im_token", "expired");
    files.set("att/1", { status: 401, body: Buffer.from("bad token") });
    await expect(cacheAttachment(attachment())).resolves.toBeNull();
    await shell.settle();
    expect(heard).toEqual([]);
    expect(shell.emitted).toEqual([]);
  });

  it("rejects when the download cannot be made", async () => {
    const saved = base.url;
    base.url = "http://127.0.0.1:1";
    try {
      await expect(cacheAttachment(attachment())).rejects.toThrow();
    } finally {
      base.url = saved;
    }
  });
});
