import { describe, expect, it } from "vitest";
import { buildWav } from "../../src/audio/wav_builder";

const ascii = (bytes: Uint8Array, at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
const sample24 = (bytes: Uint8Array, k: number) => {
  const at = 44 + 3 * k;
  return ((bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) << 8) >> 8;
};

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

  it.each([
    [1, 8388607], [-1, -8388608], [0.5, 4194304], [-0.5, -4194304], [2, 8388607], [-3, -8388608],
    [1 / 8388608, 1], [NaN, 0], [Infinity, 0], [-Infinity, 0],
  ])("turns %f into %i", (x, expected) => {
    expect(sample24(buildWav(Float32Array.of(x), 48000), 0)).toBe(expected);
  });
});
