// The two interface sounds, and the unlock that lets the web view play them after the first gesture.
// A window plays them through one Web Audio context of its own, made at its first sound and kept for
// the page's life, with each sound's samples read once: one media pipeline per window (its output)
// however many plays.
// An audio element builds a playback pipeline of its own, and tearing such a pipeline down while a
// window closed or reloaded could block the web process that every window shares, for good. The
// shell's scheme cannot feed an element anyway; fetch() of the asset can.
import newMessageUrl from "../assets/new_msg.wav";
import nudgeUrl from "../assets/hello.wav";
import { readPcmWav } from "./wav";

export type UiSoundKind = "new_message" | "nudge";

const SOUND_FILES: Record<UiSoundKind, string> = {
  new_message: newMessageUrl,
  nudge: nudgeUrl,
};

/** Plays of one sound that start within this many milliseconds of its last start are that one play. */
export const MERGE_MS = 120;
/** At most this many copies of one sound sound at once; a play beyond them is dropped. */
export const MAX_VOICES = 2;
// How long a play waits for a suspended context to run before it is given up as refused: the web
// process's first output took 0.7 s to start when idle and 3 s under load (measured).
const RESUME_WAIT_MS = 6000;

let context: AudioContext | null = null;
let gone = false;
const decoded = new Map<string, Promise<AudioBuffer>>();
const voices = new Map<string, Set<AudioBufferSourceNode>>();
const lastStart = new Map<string, number>();
// Sounds whose play waits for its samples or for the output to start: plays meanwhile merge into it,
// or they would all start at once when the output does.
const waiting = new Set<string>();

function audioContext(): AudioContext {
  if (!context) {
    context = new AudioContext();
    window.addEventListener("pagehide", silence);
    window.addEventListener("pageshow", returned);
  }
  return context;
}

// The window is going: nothing it queued may sound afterwards, and its pipeline goes with its page.
function silence(event: PageTransitionEvent): void {
  gone = true;
  for (const playing of voices.values()) for (const voice of playing) voice.stop();
  voices.clear();
  if (event.persisted) return; // kept for a return: the context stays, only silent
  window.removeEventListener("pagehide", silence);
  window.removeEventListener("pageshow", returned);
  void context?.close().catch(() => {});
  context = null;
  decoded.clear();
}

function returned(event: PageTransitionEvent): void {
  if (event.persisted) gone = false;
}

function decode(audio: AudioContext, file: string): Promise<AudioBuffer> {
  let buffer = decoded.get(file);
  if (!buffer) {
    buffer = fetch(file)
      .then((r) => {
        if (!r.ok) throw new Error(`${r.status}`);
        return r.arrayBuffer();
      })
      .then((bytes) => {
        const { sampleRate, channels } = readPcmWav(bytes);
        const buffer = audio.createBuffer(channels.length, channels[0]!.length, sampleRate);
        channels.forEach((samples, c) => buffer.copyToChannel(samples, c));
        return buffer;
      });
    // A failed fetch or decode is tried again next time.
    buffer.catch(() => decoded.delete(file));
    decoded.set(file, buffer);
  }
  return buffer;
}

// A context the view holds suspended (before the first gesture) plays nothing now; a source started
// on it would sound later, at the gesture, out of its moment.
async function running(audio: AudioContext): Promise<boolean> {
  if (audio.state !== "running") {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const waited = new Promise<void>((resolve) => (timer = setTimeout(resolve, RESUME_WAIT_MS)));
    await Promise.race([audio.resume().catch(() => {}), waited]);
    clearTimeout(timer);
  }
  return audio.state === "running";
}

let installed = false;
let unlocked = false;
let attempt: Promise<void> | null = null;

/** Plays the kind's sound once at full volume; a play that overlaps too many of the same sound is merged or dropped. */
export async function playUiSound(kind: string): Promise<void> {
  const file = SOUND_FILES[kind as UiSoundKind];
  if (!file || gone) return;
  const playing = voices.get(file) ?? new Set<AudioBufferSourceNode>();
  const now = performance.now();
  if (waiting.has(file) || now - (lastStart.get(file) ?? -Infinity) < MERGE_MS || playing.size >= MAX_VOICES) return;
  lastStart.set(file, now);
  waiting.add(file);
  try {
    const audio = audioContext();
    const [buffer, allowed] = await Promise.all([decode(audio, file), running(audio)]).finally(() => waiting.delete(file));
    if (!allowed || gone || audio !== context) return;
    unlocked = true; // the view lets this window play
    const voice = audio.createBufferSource();
    voice.buffer = buffer;
    voice.connect(audio.destination);
    voice.addEventListener("ended", () => {
      playing.delete(voice);
      voice.disconnect();
    });
    playing.add(voice);
    voices.set(file, playing);
    voice.start();
  } catch {
    // No audio at all, or a sound that cannot be read: silence.
  }
}

// Only a context that a sound has made is resumed: making one sooner would build a media pipeline in
// a window that may never play a sound, and the shell allows playing anyway.
function tryUnlock(): void {
  if (unlocked || attempt || !context || gone) return;
  const audio = context;
  attempt = audio
    .resume()
    .then(() => {
      if (audio.state === "running") unlocked = true;
    })
    .catch(() => {})
    .finally(() => {
      attempt = null;
    });
}

/** Once per window: resumes a context that the view held suspended, on each pointer or key press until one has run. */
export function installAudioUnlock(): void {
  if (installed) return;
  installed = true;
  const onGesture = () => {
    tryUnlock();
    if (unlocked) {
      window.removeEventListener("pointerdown", onGesture, true);
      window.removeEventListener("keydown", onGesture, true);
    }
  };
  window.addEventListener("pointerdown", onGesture, true);
  window.addEventListener("keydown", onGesture, true);
  tryUnlock();
}
