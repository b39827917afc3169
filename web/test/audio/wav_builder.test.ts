import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { buildWav } from "../../src/audio/wav_builder";

// The native WAV writer meets the same table (tests/audio_file/wav24_test.cpp).
interface Case {
  name: string;
  rate: number;
  samples: (number | string)[];
  header: string;
  data: string;
}
const table: { cases: Case[] } = JSON.parse(
  readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/wav24_cases.json"), "utf8"),
);

const ascii = (bytes: Uint8Array, at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
const hex = (bytes: Uint8Array) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");

describe("buildWav", () => {
  it("writes the 44-byte header of 24-bit mono PCM and pads an odd data size", () => {
    const bytes = buildWav(Float32Array.of(0.5), 44100);
    const view = new DataView(bytes.buffer);
    expect(bytes.length).toBe(48);
    expect([ascii(bytes, 0), ascii(bytes, 8), ascii(bytes, 12), ascii(bytes, 36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect([view.getUint32(4, true), view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true)]).toEqual([40, 16, 1, 1]);
    expect([view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true)]).toEqual([44100, 132300, 3, 24]);
    expect([view.getUint32(40, true), bytes[47]]).toEqual([3, 0]);
    expect(buildWav(Float32Array.of(0, 0), 48000).length).toBe(50);
  });

  // Named values ("NaN", "Infinity", "-Infinity") are the ones JSON cannot hold.
  it.each(table.cases.map((c) => [c.name, c] as const))("meets the native table: %s", (_name, c) => {
    const bytes = buildWav(Float32Array.from(c.samples, Number), c.rate);
    expect(hex(bytes.subarray(0, 44))).toBe(c.header.replaceAll(" ", ""));
    expect(hex(bytes.subarray(44))).toBe(c.data.replaceAll(" ", ""));
  });
});
