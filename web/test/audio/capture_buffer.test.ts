import { describe, expect, it } from "vitest";
import { joinChunks, WavePeaks, type Chunk } from "../../src/audio/capture_buffer";

const chunk = (f0: number, ...values: number[]): Chunk => ({ f0, buf: Float32Array.from(values) });

describe("capture buffer", () => {
  it.each<[string, Chunk[], number[]]>([
    ["contiguous chunks", [chunk(10, 1, 2), chunk(12, 3), chunk(13, 4, 5)], [1, 2, 3, 4, 5]],
    ["a frame jump leaves zeros in the hole", [chunk(100, 1, 2), chunk(105, 3)], [1, 2, 0, 0, 0, 3]],
    ["one chunk", [chunk(7, 0.5)], [0.5]],
    ["no chunks", [], []],
  ])("joins %s", (_, chunks, expected) => {
    expect([...joinChunks(chunks)]).toEqual(expected);
  });

  it("joins a slice of the chunks from the first one's frame", () => {
    expect([...joinChunks([chunk(0, 9), chunk(4, 1), chunk(6, 2)], 1, 3)]).toEqual([1, 0, 2]);
  });

  it("keeps the largest magnitude per 1/200 s bucket and grows past its first 30 s", () => {
    const wave = new WavePeaks(44100, 1000);  // buckets of 220.5 frames
    wave.add(1000, Float32Array.from({ length: 441 }, (_, k) => (k === 220 ? -0.75 : k === 221 ? 0.5 : 0.1)));
    expect([...wave.used()]).toEqual([0.75, 0.5].map(Math.fround));
    wave.add(1000 + 44100 * 40, Float32Array.of(0.25));
    expect(wave.count).toBe(8001);
    expect(wave.peaks.length).toBe(12000);
    expect([wave.used()[1], wave.used()[7999], wave.used()[8000]]).toEqual([0.5, 0, 0.25]);
  });
});
