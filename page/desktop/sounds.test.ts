import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { readPcmWav } from "./wav";

// jsdom has no Web Audio: this stands in for the web view's, one context per window.
class FakeSource {
  buffer: unknown = null;
  connectedTo: unknown = null;
  started = 0;
  stopped = false;
  private onEnded: (() => void) | undefined;
  constructor(readonly context: FakeContext) {}
  connect(to: unknown) {
    this.connectedTo = to;
  }
  disconnect() {
    this.connectedTo = null;
  }
  addEventListener(type: string, listener: () => void) {
    if (type === "ended") this.onEnded = listener;
  }
  start() {
    this.started++;
  }
  stop() {
    this.stopped = true;
  }
  end() {
    this.onEnded?.();
  }
}

class FakeBuffer {
  readonly data: Float32Array[];
  constructor(channels: number, readonly length: number, readonly sampleRate: number) {
    this.data = Array.from({ length: channels }, () => new Float32Array(length));
  }
  copyToChannel(samples: Float32Array, channel: number) {
    this.data[channel]!.set(samples);
  }
}

class FakeContext {
  static made: FakeContext[] = [];
  static startSuspended = false;
  static allowResume = true;
  static startMs = 0; // how long the output takes to start
  state: AudioContextState = FakeContext.startSuspended ? "suspended" : "running";
  readonly destination = { kind: "destination" };
  sources: FakeSource[] = [];
  buffers: FakeBuffer[] = [];
  resumes = 0;
  constructor() {
    FakeContext.made.push(this);
  }
  createBuffer(channels: number, length: number, sampleRate: number) {
    const buffer = new FakeBuffer(channels, length, sampleRate);
    this.buffers.push(buffer);
    return buffer;
  }
  createBufferSource() {
    const source = new FakeSource(this);
    this.sources.push(source);
    return source;
  }
  resume() {
    this.resumes++;
    if (!FakeContext.allowResume) return Promise.resolve();
    if (!FakeContext.startMs) {
      this.state = "running";
      return Promise.resolve();
    }
    return new Promise<void>((resolve) =>
      setTimeout(() => {
        this.state = "running";
        resolve();
      }, FakeContext.startMs),
    );
  }
  close() {
    this.state = "closed";
    return Promise.resolve();
  }
  get started() {
    return this.sources.filter((s) => s.started > 0);
  }
}

const fetched: string[] = [];
const assets = join(import.meta.dirname, "..", "assets");
let now = 1000;

beforeEach(() => {
  vi.resetModules();
  FakeContext.made = [];
  FakeContext.startSuspended = false;
  FakeContext.allowResume = true;
  FakeContext.startMs = 0;
  fetched.length = 0;
  now = 1000;
  vi.stubGlobal("AudioContext", FakeContext);
  vi.stubGlobal("Audio", () => {
    throw new Error("no audio element may be made");
  });
  vi.stubGlobal("fetch", async (url: string) => {
    fetched.push(url);
    return new Response(readFileSync(join(assets, basename(url))));
  });
  vi.spyOn(performance, "now").mockImplementation(() => now);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const sounds = () => import("./sounds");
const fileBytes = (name: string) => new Uint8Array(readFileSync(join(assets, name)));
const only = () => {
  expect(FakeContext.made).toHaveLength(1);
  return FakeContext.made[0]!;
};
const hide = (persisted = false) => window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted }));

describe("playUiSound", () => {
  it.each([
    ["new_message", "new_msg.wav"],
    ["nudge", "hello.wav"],
  ])("plays %s from the samples of %s, straight to the output", async (kind, file) => {
    const { playUiSound } = await sounds();
    await playUiSound(kind);
    const context = only();
    const { sampleRate, channels } = readPcmWav(fileBytes(file).buffer);
    const [buffer] = context.buffers;
    expect([buffer!.sampleRate, buffer!.data]).toEqual([sampleRate, channels]);
    expect(context.sources).toHaveLength(1);
    expect(context.sources[0]).toMatchObject({ buffer, connectedTo: context.destination, started: 1 });
  });

  it("keeps one context and one buffer per sound for every play of the window", async () => {
    const { playUiSound, MERGE_MS } = await sounds();
    for (let i = 0; i < 6; i++) {
      await playUiSound(i % 2 ? "nudge" : "new_message");
      for (const voice of FakeContext.made[0]!.sources) voice.end();
      now += MERGE_MS;
    }
    const context = only();
    expect(context.started).toHaveLength(6);
    expect([context.buffers.length, fetched.length]).toEqual([2, 2]);
  });

  // Steps of one sound's plays: [milliseconds after the previous play, voices that end first, whether it starts].
  it.each<[string, [number, number, boolean][]]>([
    ["plays within the merge time of the last start are that play", [[0, 0, true], [0, 0, false], [50, 0, false], [69, 0, false], [1, 0, true]]],
    ["overlapping plays stop at the bound until one ends", [[0, 0, true], [200, 0, true], [200, 0, false], [200, 1, true], [200, 0, false]]],
    ["a play after the sound has ended always starts", [[0, 1, true], [130, 1, true], [130, 1, true], [130, 1, true]]],
  ])("bounds the voices of one sound: %s", async (_, steps) => {
    const { playUiSound } = await sounds();
    const playing: FakeSource[] = [];
    const outcomes: boolean[] = [];
    for (const [after, ending] of steps) {
      now += after;
      for (const voice of playing.splice(0, ending)) voice.end();
      const before = FakeContext.made[0]?.sources.length ?? 0;
      await playUiSound("new_message");
      const started = (FakeContext.made[0]?.sources.length ?? 0) > before;
      if (started) playing.push(FakeContext.made[0]!.sources.at(-1)!);
      outcomes.push(started);
    }
    expect(outcomes).toEqual(steps.map(([, , starts]) => starts));
  });

  it("bounds each sound apart: a nudge still plays during a burst of chimes", async () => {
    const { playUiSound } = await sounds();
    await Promise.all(Array.from({ length: 8 }, () => playUiSound("new_message")));
    await playUiSound("nudge");
    expect(only().started).toHaveLength(2);
  });

  it("does nothing for an unknown kind and never fails", async () => {
    const { playUiSound } = await sounds();
    await playUiSound("ring");
    expect([FakeContext.made.length, fetched.length]).toEqual([0, 0]);
    vi.stubGlobal("fetch", async () => new Response("", { status: 404 }));
    await expect(playUiSound("nudge")).resolves.toBeUndefined();
    expect(only().sources).toHaveLength(0);
  });

  it("fetches a sound again after a failed fetch", async () => {
    const { playUiSound, MERGE_MS } = await sounds();
    const working = globalThis.fetch;
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("network");
    });
    await playUiSound("nudge");
    vi.stubGlobal("fetch", working);
    now += MERGE_MS;
    await playUiSound("nudge");
    expect(only().started).toHaveLength(1);
  });
});

describe("a window that goes", () => {
  it("stops its sounds and closes its context when its page is hidden, and plays nothing after", async () => {
    const { playUiSound, MERGE_MS } = await sounds();
    await playUiSound("new_message");
    hide();
    const context = only();
    expect(context.sources[0]!.stopped).toBe(true);
    expect(context.state).toBe("closed");
    now += MERGE_MS;
    await playUiSound("nudge");
    expect([FakeContext.made.length, context.sources.length]).toEqual([1, 1]);
  });

  it("never starts a sound whose file was still on its way when the page was hidden", async () => {
    const { playUiSound } = await sounds();
    let deliver!: (r: Response) => void;
    vi.stubGlobal("fetch", () => new Promise<Response>((resolve) => (deliver = resolve)));
    const pending = playUiSound("nudge");
    hide();
    deliver(new Response(readFileSync(join(assets, "hello.wav"))));
    await pending;
    expect(only().sources).toHaveLength(0);
  });

  it("keeps a page kept for a return silent while hidden and plays again once it is shown", async () => {
    const { playUiSound, MERGE_MS } = await sounds();
    await playUiSound("new_message");
    hide(true);
    now += MERGE_MS;
    await playUiSound("new_message");
    expect(only().sources).toHaveLength(1);
    window.dispatchEvent(new PageTransitionEvent("pageshow", { persisted: true }));
    now += MERGE_MS;
    await playUiSound("new_message");
    expect(only().started).toHaveLength(2);
  });
});

describe("installAudioUnlock", () => {
  const press = () => window.dispatchEvent(new Event("pointerdown"));
  const flush = async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  };
  // The listeners that this module's unlock puts on the window (earlier tests' modules keep theirs).
  const installedListeners = (install: () => void) => {
    const added = vi.spyOn(window, "addEventListener");
    install();
    const listeners = new Set(added.mock.calls.map(([, listener]) => listener as unknown));
    added.mockRestore();
    return listeners;
  };

  it("makes no context and fetches nothing until a sound is played, gestures included", async () => {
    const { installAudioUnlock, playUiSound } = await sounds();
    installAudioUnlock();
    installAudioUnlock();
    press();
    window.dispatchEvent(new KeyboardEvent("keydown"));
    await flush();
    expect([FakeContext.made.length, fetched.length]).toEqual([0, 0]);
    await playUiSound("nudge");
    expect(only().started).toHaveLength(1);
  });

  it("drops a sound the view refuses before the first gesture rather than playing it late; the press resumes the context", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const { installAudioUnlock, playUiSound, MERGE_MS } = await sounds();
      const gestures = installedListeners(installAudioUnlock);
      FakeContext.startSuspended = true;
      FakeContext.allowResume = false;
      const refused = playUiSound("new_message");
      await vi.advanceTimersByTimeAsync(5000);
      await refused;
      const context = only();
      expect([context.sources.length, context.state]).toEqual([0, "suspended"]);

      FakeContext.allowResume = true;
      const removed = vi.spyOn(window, "removeEventListener");
      const ours = () => removed.mock.calls.filter(([, listener]) => gestures.has(listener)).map(([type]) => type);
      press();
      await flush();
      expect(context.state).toBe("running");
      expect(context.sources).toHaveLength(0); // the unlock itself is silent
      press();
      window.dispatchEvent(new KeyboardEvent("keydown"));
      expect(ours()).toEqual(["pointerdown", "keydown"]);
      const resumes = context.resumes;
      now += MERGE_MS;
      await playUiSound("new_message");
      expect([context.started.length, context.resumes]).toEqual([1, resumes]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("plays the first sound once an output that is slow to start runs, the plays meanwhile merged into it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const { playUiSound, MERGE_MS } = await sounds();
      FakeContext.startSuspended = true;
      FakeContext.startMs = 3000; // the web process's first output under load, measured
      const plays = [playUiSound("new_message")];
      for (let i = 0; i < 20; i++) {
        now += MERGE_MS;
        await vi.advanceTimersByTimeAsync(MERGE_MS);
        plays.push(playUiSound("new_message"));
      }
      await vi.advanceTimersByTimeAsync(3000);
      await Promise.all(plays);
      expect(only().started).toHaveLength(1);
      now += MERGE_MS;
      await playUiSound("new_message"); // and the next plays at once
      expect(only().started).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("needs no gesture once a sound has played", async () => {
    const { installAudioUnlock, playUiSound } = await sounds();
    const gestures = installedListeners(installAudioUnlock);
    await playUiSound("new_message");
    const removed = vi.spyOn(window, "removeEventListener");
    press();
    await flush();
    expect(removed.mock.calls.filter(([, listener]) => gestures.has(listener)).map(([type]) => type)).toEqual(["pointerdown", "keydown"]);
    expect(only().resumes).toBe(0);
  });
});
