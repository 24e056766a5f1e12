// Reads the samples of a PCM WAV file (16 bits a sample, any rate and number of channels), the form
// of both interface sounds. The web view's own decoder builds a media pipeline for every decode, in
// each window that opens: reading the samples here keeps a window's only pipeline its audio output.

export interface PcmSound {
  sampleRate: number;
  /** One array per channel, each sample in [-1, 1). */
  channels: Float32Array<ArrayBuffer>[];
}

/** The samples of `bytes`; throws on anything but a RIFF WAVE file of 16-bit PCM samples. */
export function readPcmWav(bytes: ArrayBuffer): PcmSound {
  const view = new DataView(bytes);
  const tag = (at: number) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 12 || tag(0) !== "RIFF" || tag(8) !== "WAVE") throw new Error("not a WAV file");
  let format: { channels: number; sampleRate: number } | null = null;
  // Chunks follow one another, each padded to an even length; only "fmt " and "data" matter here.
  for (let at = 12; at + 8 <= bytes.byteLength; ) {
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (body + size > bytes.byteLength) throw new Error("a WAV chunk runs past the end");
    if (tag(at) === "fmt ") {
      if (size < 16 || view.getUint16(body, true) !== 1 || view.getUint16(body + 14, true) !== 16) {
        throw new Error("not 16-bit PCM");
      }
      format = { channels: view.getUint16(body + 2, true), sampleRate: view.getUint32(body + 4, true) };
      if (format.channels === 0 || format.sampleRate === 0) throw new Error("no channels or no rate");
    } else if (tag(at) === "data") {
      if (!format) throw new Error("samples before their format");
      const frames = Math.floor(size / (2 * format.channels));
      const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
      for (let frame = 0; frame < frames; frame++) {
        for (let c = 0; c < format.channels; c++) {
          channels[c]![frame] = view.getInt16(body + 2 * (frame * format.channels + c), true) / 32768;
        }
      }
      return { sampleRate: format.sampleRate, channels };
    }
    at = body + size + (size % 2);
  }
  throw new Error("no samples");
}
