import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";

// jsdom plays no audio and makes no object URLs: these stand in for the web view's.
class FakeAudio {
  static made: FakeAudio[] = [];
  static refuse = false;
  preload = "";
  volume = -1;
  currentTime = 5;
  playing = false;
  private onEnded: (() => void) | undefined;
  constructor(readonly src: string) {
    FakeAudio.made.push(this);
  }
  addEventListener(type: string, listener: () => void) {
    if (type === "ended") this.onEnded = listener;
  }
  end() {
    this.playing = false;
    this.onEnded?.();
  }
  play(): Promise<void> {
    if (FakeAudio.refuse) return Promise.reject(new DOMException("not allowed", "NotAllowedError"));
    this.playing = true;
    return Promise.resolve();
  }
  pause() {
    this.playing = false;
  }
}

const blobs = new Map<string, Blob>();
const fetched: string[] = [];
const assets = join(import.meta.dirname, "..", "assets");

beforeEach(() => {
  vi.resetModules();
  FakeAudio.made = [];
  FakeAudio.refuse = false;
  blobs.clear();
  fetched.length = 0;
  vi.stubGlobal("Audio", FakeAudio);
  vi.stubGlobal("fetch", async (url: string) => {
    fetched.push(url);
    return new Response(readFileSync(join(assets, basename(url))));
  });
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:olva/${blobs.size}`;
    blobs.set(url, blob as Blob);
    return url;
  };
});
afterEach(() => vi.unstubAllGlobals());

const sounds = () => import("./sounds");
const blobBytes = async (url: string) => new Uint8Array(await blobs.get(url)!.arrayBuffer());
const fileBytes = (name: string) => new Uint8Array(readFileSync(join(assets, name)));

describe("playUiSound", () => {
  it.each([
    ["new_message", "new_msg.wav"],
    ["nudge", "hello.wav"],
  ])("plays %s at full volume from a blob URL of %s", async (kind, file) => {
    const { playUiSound } = await sounds();
    await playUiSound(kind);
    const [audio] = FakeAudio.made;
    expect(audio).toMatchObject({ preload: "auto", volume: 1, playing: true });
    expect(audio!.src).toMatch(/^blob:/);
    expect(await blobBytes(audio!.src)).toEqual(fileBytes(file));
  });

  it("plays a finished element again from the start, and makes a new one only while all play", async () => {
    const { playUiSound } = await sounds();
    await playUiSound("new_message");
    const [first] = FakeAudio.made;
    first!.end();
    first!.currentTime = 0.2;
    await playUiSound("new_message");
    await playUiSound("new_message"); // the first still plays: a second element
    await playUiSound("nudge"); // another file never borrows it
    expect(FakeAudio.made).toHaveLength(3);
    expect(first).toMatchObject({ playing: true, currentTime: 0 });
  });

  it("gives every call its own element, so sounds overlap; the asset is fetched once", async () => {
    const { playUiSound } = await sounds();
    await Promise.all([playUiSound("new_message"), playUiSound("new_message")]);
    expect(FakeAudio.made.map((a) => a.playing)).toEqual([true, true]);
    expect(fetched).toHaveLength(1);
  });

  it("does nothing for an unknown kind and ignores a refused play", async () => {
    const { playUiSound } = await sounds();
    await playUiSound("ring");
    expect([FakeAudio.made.length, fetched.length]).toEqual([0, 0]);
    FakeAudio.refuse = true;
    await expect(playUiSound("nudge")).resolves.toBeUndefined();
  });
});

describe("installAudioUnlock", () => {
  const press = () => window.dispatchEvent(new Event("pointerdown"));
  const flush = async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  };

  it("makes no element and fetches nothing until a sound is played, gestures included", async () => {
    const { installAudioUnlock, playUiSound } = await sounds();
    installAudioUnlock();
    installAudioUnlock();
    press();
    window.dispatchEvent(new KeyboardEvent("keydown"));
    await flush();
    expect([FakeAudio.made.length, fetched.length]).toEqual([0, 0]);
    await playUiSound("nudge");
    expect(FakeAudio.made).toHaveLength(1);
  });

  it("after a refused first sound, the first press unlocks its element and the next removes the listeners", async () => {
    const { installAudioUnlock, playUiSound } = await sounds();
    installAudioUnlock();
    FakeAudio.refuse = true;
    await playUiSound("new_message");
    expect(FakeAudio.made).toHaveLength(1);

    FakeAudio.refuse = false;
    press();
    await flush();
    expect(FakeAudio.made).toHaveLength(1); // the refused element is tried again, silently
    const unlocking = FakeAudio.made[0]!;
    expect(unlocking).toMatchObject({ volume: 0, playing: false, currentTime: 0 });
    expect(await blobBytes(unlocking.src)).toEqual(fileBytes("new_msg.wav"));

    let plays = 0;
    unlocking.play = () => (plays++, Promise.resolve());
    const removed = vi.spyOn(window, "removeEventListener");
    press();
    window.dispatchEvent(new KeyboardEvent("keydown"));
    await flush();
    expect(removed.mock.calls.map((c) => c[0])).toEqual(["pointerdown", "keydown"]);
    expect(plays).toBe(0);
    await playUiSound("new_message"); // and the next sound plays the same element aloud
    expect([FakeAudio.made.length, plays, unlocking.volume]).toEqual([1, 1, 1]);
  });

  it("needs no gesture once a sound has played", async () => {
    const { installAudioUnlock, playUiSound } = await sounds();
    installAudioUnlock();
    await playUiSound("new_message");
    FakeAudio.made[0]!.end();
    press();
    await flush();
    expect(FakeAudio.made[0]).toMatchObject({ volume: 1, playing: false });
  });
});
