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

// A finished element lets its media pipeline go at once rather than when it is collected: each one
// costs the web process memory, and one still held while its page is torn down can hang the engine.
function release(audio: HTMLAudioElement): void {
  audio.removeAttribute("src");
  audio.load();
}

async function startAudio(file: string, volume: number): Promise<HTMLAudioElement> {
  const audio = new Audio(await playableUrl(file));
  audio.preload = "auto";
  audio.volume = volume;
  audio.addEventListener("ended", () => release(audio), { once: true });
  await audio.play();
  return audio;
}

/** Plays the kind's sound once at full volume; each call its own element, so sounds may overlap. */
export async function playUiSound(kind: string): Promise<void> {
  const file = SOUND_FILES[kind as UiSoundKind];
  if (!file) return;
  try {
    await startAudio(file, 1);
  } catch {
    // Refused before the first gesture, or no audio at all: silence.
  }
}

let installed = false;
let unlocked = false;
let attempt: Promise<void> | null = null;

function tryUnlock(): void {
  if (unlocked || attempt) return;
  attempt = startAudio(SOUND_FILES.new_message, 0)
    .then((audio) => {
      audio.pause();
      audio.currentTime = 0;
      unlocked = true;
      release(audio);
    })
    .catch(() => {})
    .finally(() => {
      attempt = null;
    });
}

/** Once per window: a silent play now and on each pointer or key press until one has succeeded. */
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
