import { describe, expect, it } from "vitest";
import { fadeMaxSeconds, msOfSamples, samplesOfMs, samplesOfSeconds } from "../../src/mix/clip_mix";
import { defaultDepth } from "../../src/mix/mix_doc";

describe("the take inspector's clip settings", () => {
  it.each([
    [0, 0], [480, 10], [4800, 100], [96000, 2000], [491, 10], [503, 10], [504, 11],
  ])("%s samples show as %s ms", (samples, ms) => {
    expect(msOfSamples(samples)).toBe(ms);
  });

  it.each([
    [0, 0], [10, 480], [250, 12000], [2000, 96000],
  ])("%s ms are stored as %s samples", (ms, samples) => {
    expect(samplesOfMs(ms)).toBe(samples);
    expect(msOfSamples(samplesOfMs(ms))).toBe(ms);
  });

  it("offers a fade of at most the clip less the other fade, never under 0.01 s or over 60 s", () => {
    expect(fadeMaxSeconds(5, 2)).toBe(3);
    expect(fadeMaxSeconds(1, 2)).toBe(0.01);
    expect(fadeMaxSeconds(200, 0)).toBe(60);
    expect(samplesOfSeconds(0.25)).toBe(12000);
  });

  it("starts the ducking depth at 20 dB for the speech band and 12 dB for the whole band", () => {
    expect(defaultDepth("speech")).toBe(20);
    expect(defaultDepth("full")).toBe(12);
    expect(defaultDepth(undefined)).toBe(12);
  });
});
