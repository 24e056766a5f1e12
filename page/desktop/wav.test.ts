import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { readPcmWav } from "./wav";

const asset = (name: string) => new Uint8Array(readFileSync(join(import.meta.dirname, "..", "assets", name))).buffer;

/** A WAV file of the given chunks after its RIFF header: [tag, body] each. */
function wav(...chunks: [string, number[]][]): ArrayBuffer {
  const bytes: number[] = [..."RIFF"].map((c) => c.charCodeAt(0));
  bytes.push(0, 0, 0, 0, ...[..."WAVE"].map((c) => c.charCodeAt(0)));
  for (const [tag, body] of chunks) {
    bytes.push(...[...tag].map((c) => c.charCodeAt(0)), body.length & 0xff, (body.length >> 8) & 0xff, 0, 0, ...body);
    if (body.length % 2) bytes.push(0);
  }
  return new Uint8Array(bytes).buffer;
}
const le16 = (n: number) => [n & 0xff, (n >> 8) & 0xff];
const le32 = (n: number) => [...le16(n & 0xffff), ...le16(n >>> 16)];
/** A "fmt " body: format, channels, rate, bits per sample. */
const fmt = (format: number, channels: number, rate: number, bits: number) => [
  ...le16(format), ...le16(channels), ...le32(rate), ...le32((rate * channels * bits) / 8), ...le16((channels * bits) / 8), ...le16(bits),
];

describe("readPcmWav", () => {
  it.each([
    ["new_msg.wav", 0.23],
    ["hello.wav", 0.49],
  ])("reads %s: two channels at 48000 Hz, %s s", (name, seconds) => {
    const { sampleRate, channels } = readPcmWav(asset(name));
    expect([sampleRate, channels.length]).toEqual([48000, 2]);
    expect(channels[0]!.length / sampleRate).toBeCloseTo(seconds, 2);
    expect(channels[1]).toHaveLength(channels[0]!.length);
  });

  it("splits interleaved samples by channel, scaled to [-1, 1), past chunks it does not know", () => {
    const samples = [...le16(0), ...le16(0x4000), ...le16(0x7fff), ...le16(0x8000), ...le16(0xffff), ...le16(1)];
    const { sampleRate, channels } = readPcmWav(wav(["LIST", [1, 2, 3]], ["fmt ", fmt(1, 2, 22050, 16)], ["data", samples]));
    expect(sampleRate).toBe(22050);
    expect(channels.map((c) => [...c])).toEqual([
      [0, 32767 / 32768, -1 / 32768],
      [0.5, -1, 1 / 32768],
    ]);
  });

  it.each<[string, ArrayBuffer]>([
    ["not a RIFF file", new TextEncoder().encode("ID3\u0004 not a wav at all").buffer as ArrayBuffer],
    ["floating-point samples", wav(["fmt ", fmt(3, 2, 48000, 32)], ["data", [0, 0, 0, 0]])],
    ["8-bit samples", wav(["fmt ", fmt(1, 1, 8000, 8)], ["data", [128, 128]])],
    ["samples before their format", wav(["data", [0, 0]], ["fmt ", fmt(1, 1, 8000, 16)])],
    ["no channels", wav(["fmt ", fmt(1, 0, 8000, 16)], ["data", [0, 0]])],
    ["no samples", wav(["fmt ", fmt(1, 1, 8000, 16)])],
    ["a chunk longer than the file", new Uint8Array([...new Uint8Array(wav(["fmt ", fmt(1, 1, 8000, 16)])), ...[..."data"].map((c) => c.charCodeAt(0)), ...le32(1000), 0, 0]).buffer],
  ])("refuses %s", (_, bytes) => {
    expect(() => readPcmWav(bytes)).toThrow();
  });
});
