// The two interface sounds, and the unlock that lets the web view play them after the first gesture.
// The web view plays no audio element pointed at the shell's own scheme, so each sound plays from a
// blob URL made from fetch() of the asset.
import newMessageUrl from "../assets/new_msg.wav";
import nudgeUrl from "../assets/hello.wav";

export type UiSoundKind = "new_message" | "nudge";

const SOUND_FILES: Record<UiSoundKind, string> = {
  new_message: newMessageUrl,
  nudge: nudgeUrl,
};

const blobUrls = new Map<string, Promise<string>>();

function playableUrl(file: string): Promise<string> {
  let url = blobUrls.get(file);
  if (!url) {
    url = fetch(file)
      .then((r) => {
        if (!r.ok) throw new Error(`${r.status}`);
        return r.blob();
      })
      .then((blob) => URL.createObjectURL(blob));
    // A failed fetch is tried again next time.
    url.catch(() => blobUrls.delete(file));
    blobUrls.set(file, url);
  }
  return url;
}

// Elements whose sound has finished, by file. The next play of that file takes one of them rather
// than a new element: each new element builds a media pipeline, which at a few messages a second
// keeps the shared web process so busy that every window falls behind. Plays that overlap still
// get elements of their own.
const idle = new Map<string, HTMLAudioElement[]>();

function setIdle(file: string, audio: HTMLAudioElement): void {
  const list = idle.get(file) ?? [];
  if (!list.includes(audio)) list.push(audio);
  idle.set(file, list);
}

async function startAudio(file: string, volume: number): Promise<HTMLAudioElement> {
  let audio = idle.get(file)?.pop();
  if (audio) {
    audio.currentTime = 0;
  } else {
    audio = new Audio(await playableUrl(file));
    audio.preload = "auto";
    const made = audio;
    made.addEventListener("ended", () => setIdle(file, made));
  }
  audio.volume = volume;
  try {
    await audio.play();
  } catch (refused) {
    setIdle(file, audio);
    throw refused;
  }
  return audio;
}

let installed = false;
let unlocked = false;
let attempt: Promise<void> | null = null;

/** Plays the kind's sound once at full volume; calls that overlap each have their own element. */
export async function playUiSound(kind: string): Promise<void> {
  const file = SOUND_FILES[kind as UiSoundKind];
  if (!file) return;
  try {
    await startAudio(file, 1);
    unlocked = true; // the view lets this window play
  } catch {
    // Refused before the first gesture, or no audio at all: silence.
  }
}

// Only an element that a sound has made is unlocked: making one sooner would build a media pipeline
// (about 11 MiB) in a window that may never play a sound, and the shell allows playing anyway.
function tryUnlock(): void {
  if (unlocked || attempt) return;
  const file = [...idle.keys()].find((f) => (idle.get(f)?.length ?? 0) > 0);
  if (!file) return;
  attempt = startAudio(file, 0)
    .then((audio) => {
      audio.pause();
      audio.currentTime = 0;
      unlocked = true;
      setIdle(file, audio);
    })
    .catch(() => {})
    .finally(() => {
      attempt = null;
    });
}

/** Once per window: a silent play of a refused sound's element on each pointer or key press until one has succeeded. */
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
}
