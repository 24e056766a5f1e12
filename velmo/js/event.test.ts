import { afterEach, describe, expect, it, vi } from "vitest";
import { emit, emitTo, listen, once, type Event } from "./event";
import { invoke, isInShell } from "./core";
import { installShell, type FakeShell } from "./testing/shell";

let shell: FakeShell;
afterEach(() => shell?.dispose());

/** Listens in `label`'s view and collects what arrives there. */
async function collect(label: string, event: string) {
  shell.as(label);
  const got: Event[] = [];
  const unlisten = await listen(event, (e) => got.push(e));
  return { got, unlisten };
}

describe("event delivery", () => {
  it("emit reaches every listener in every window, the emitter's own included", async () => {
    shell = installShell({ windows: ["main", "chat-7", "group-g1"] });
    const inMain = await collect("main", "presence:update");
    const inChat = await collect("chat-7", "presence:update");
    const other = await collect("group-g1", "something-else");
    shell.as("chat-7");
    await emit("presence:update", { userId: 7 });
    await shell.settle();
    expect(inMain.got).toHaveLength(1);
    expect(inChat.got).toHaveLength(1);
    expect(other.got).toHaveLength(0);
    const envelope = inMain.got[0]!;
    expect(envelope).toEqual({ event: "presence:update", payload: { userId: 7 }, id: envelope.id });
    expect(shell.emitted).toEqual([{ from: "chat-7", event: "presence:update", payload: { userId: 7 } }]);
  });

  it("emit_to reaches only the target window, and is dropped when none has that label", async () => {
    shell = installShell({ windows: ["main", "chat-7", "chat-8"] });
    const seven = await collect("chat-7", "chat:recv");
    const eight = await collect("chat-8", "chat:recv");
    const main = await collect("main", "chat:recv");
    await emitTo("chat-7", "chat:recv", { body: "hi" });
    await emitTo("chat-9", "chat:recv", { body: "nobody" });
    await shell.settle();
    expect(seven.got.map((e) => e.payload)).toEqual([{ body: "hi" }]);
    expect(eight.got).toEqual([]);
    expect(main.got).toEqual([]);
    expect(shell.emitted.map((e) => e.target)).toEqual(["chat-7", "chat-9"]);
  });

  it("does not replay an event to a listener registered after it", async () => {
    shell = installShell();
    await emit("late", 1);
    const { got } = await collect("main", "late");
    await shell.settle();
    expect(got).toEqual([]);
  });

  it("stops delivering after unlisten, also an event already on its way", async () => {
    shell = installShell();
    const { got, unlisten } = await collect("main", "tick");
    const sent = emit("tick", 1);
    unlisten();
    unlisten();
    await sent;
    await shell.settle();
    expect(got).toEqual([]);
    expect(shell.window("main")!.isListening("tick")).toBe(false);
  });

  it("a listener that throws is logged and the others still get the event", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await listen("boom", () => {
      throw new Error("listener fault");
    });
    const { got } = await collect("chat-7", "boom");
    await emit("boom", 1);
    await shell.settle();
    expect(got).toHaveLength(1);
    expect(logged).toHaveBeenCalledWith(new Error("listener fault"));
    logged.mockRestore();
  });

  it("once runs its handler for the first delivery only and removes the listener", async () => {
    shell = installShell();
    const got: unknown[] = [];
    await once("ready", (e) => got.push(e.payload));
    await emit("ready", "a");
    await emit("ready", "b");
    await shell.settle();
    expect(got).toEqual(["a"]);
    expect(shell.window("main")!.isListening("ready")).toBe(false);
  });

  it("payloads cross as JSON: a listener never shares the emitter's object", async () => {
    shell = installShell();
    const payload = { list: [1], when: undefined as unknown };
    const { got } = await collect("main", "copy");
    await emit("copy", payload);
    payload.list.push(2);
    await shell.settle();
    expect(got[0]!.payload).toEqual({ list: [1] });
  });

  it.each([
    ["an event name with a blank", () => emit("chat recv", {}), "invalid event name: chat recv"],
    ["an event name with a dot", () => listen("chat.recv", () => {}), "invalid event name: chat.recv"],
    ["an empty event name", () => emit("", {}), "invalid event name: "],
    ["a target label with a blank", () => emitTo("chat 7", "x", {}), "invalid label: chat 7"],
  ])("refuses %s", async (_what, call, text) => {
    shell = installShell();
    await expect(call()).rejects.toThrow(new Error(text));
  });

  it("accepts the characters the bus allows in names", async () => {
    shell = installShell();
    const { got } = await collect("main", "a-Z_0:9/x");
    await emit("a-Z_0:9/x", null);
    await shell.settle();
    expect(got).toHaveLength(1);
  });
});

describe("the entry point", () => {
  it("fails clearly when the page is not inside the shell", async () => {
    expect(isInShell()).toBe(false);
    await expect(invoke("plugin:event|emit", {})).rejects.toThrow(/no shell entry point/);
    await expect(emit("x", {})).rejects.toThrow(/no shell entry point/);
  });

  it("lives under the symbol only: no plain global name appears", () => {
    const before = new Set(Object.getOwnPropertyNames(globalThis));
    shell = installShell();
    expect(Object.getOwnPropertyNames(globalThis).filter((n) => !before.has(n))).toEqual([]);
    expect(Object.keys(globalThis).some((k) => /velmo/i.test(k))).toBe(false);
    expect(isInShell()).toBe(true);
  });

  it("rejects with the shell's text exactly; application commands are not under grants", async () => {
    shell = installShell({
      windows: ["chat-7"],
      commands: { open_url: (args, from) => `${from} opened ${String(args.url)}` },
    });
    await expect(invoke("plugin:fs|read_text_file", { path: "/x" })).rejects.toThrow(
      new Error("Command plugin:fs|read_text_file not allowed by ACL"),
    );
    await expect(invoke("Open_url", {})).rejects.toThrow(new Error("Command Open_url not found"));
    await expect(invoke("open_url", { url: "https://a.b" })).resolves.toBe("chat-7 opened https://a.b");
  });
});
