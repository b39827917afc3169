import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { buildWav } from "../../src/audio/wav_builder";
import { readWav, WavError } from "../../src/audio/wav_reader";

// The native reader meets the same table (tests/audio_file/parse_test.cpp).
interface Read {
  name: string;
  image: string;
  rate?: number;
  samples?: number[];
  error?: string;
}
const table: { reads: Read[] } = JSON.parse(
  readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/wav24_cases.json"), "utf8"),
);

const bytesOf = (hex: string) => Uint8Array.from(hex.replaceAll(" ", "").match(/../g) ?? [], (h) => parseInt(h, 16));

function refusal(image: Uint8Array): string {
  try {
    readWav(image);
  } catch (error) {
    if (error instanceof WavError) return error.detail;
    throw error;
  }
  return "read";
}

describe("readWav", () => {
  it.each(table.reads.map((c) => [c.name, c] as const))("meets the native table: %s", (_name, c) => {
    const image = bytesOf(c.image);
    if (c.error) {
      expect(refusal(image)).toBe(c.error);
      return;
    }
    const read = readWav(image);
    expect(read.rate).toBe(c.rate);
    expect(Array.from(read.samples)).toEqual(c.samples);
  });

  // Odd sample counts give odd data and its pad byte: the takes that once played silent.
  it("reads back every length the page's writer makes", () => {
    for (const n of [1, 2, 3, 4801]) {
      const samples = Float32Array.from({ length: n }, (_, i) => ((i % 7) - 3) / 4);
      const read = readWav(buildWav(samples, 48000));
      expect([read.rate, read.samples.length]).toEqual([48000, n]);
      expect(Array.from(read.samples)).toEqual(Array.from(samples));
    }
  });

  it("reads a view into a larger buffer from its own offset", () => {
    const image = buildWav(Float32Array.of(0.5, -0.5, 0.25), 44100);
    const larger = new Uint8Array(image.length + 10);
    larger.set(image, 10);
    expect(Array.from(readWav(larger.subarray(10)).samples)).toEqual([0.5, -0.5, 0.25]);
  });
});
