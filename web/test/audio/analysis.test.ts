import { describe, expect, it } from "vitest";
import {
  analyseTake,
  clipCount,
  guideLeak,
  integratedLoudness,
  levels10ms,
  peaksOf,
  speechSpan,
  speechThreshold,
} from "../../src/audio/analysis";
import { answerRequest } from "../../src/audio/analysis_worker";
import { averageSpectrum, fft, spectrogram } from "../../src/audio/spectrum";
import { random, sine } from "./signals";

// A take of `blocks` 10 ms blocks at 48 kHz: the given blocks hold a 0.3 tone, the others silence.
function takeWithLoudBlocks(blocks: number, loud: (block: number) => boolean): Float32Array {
  const tone = sine(48000, blocks / 100, 440, 0.3);
  for (let b = 0; b < blocks; b++) if (!loud(b)) tone.fill(0, b * 480, (b + 1) * 480);
  return tone;
}

describe("take analysis", () => {
  it("measures a 1 kHz sine at peak 0.1 at -23 LUFS and silence at -Infinity", () => {
    expect(integratedLoudness(sine(48000, 3, 1000, 0.1), 48000)).toBeCloseTo(-23.0, 1);
    expect(integratedLoudness(new Float32Array(48000 * 3), 48000)).toBe(-Infinity);
    expect(integratedLoudness(sine(48000, 0.35, 1000, 0.1), 48000)).toBe(-Infinity);
  });

  it("gates quiet passages out of the integrated loudness", () => {
    const take = new Float32Array(48000 * 6);
    take.set(sine(48000, 3, 1000, 0.1));
    take.set(sine(48000, 3, 1000, 0.001), 48000 * 3);
    expect(integratedLoudness(take, 48000)).toBeCloseTo(-23.0, 0);
  });

  it("levels 10 ms blocks and sets the speech threshold 25 dB under the loud end", () => {
    const levels = levels10ms(sine(48000, 0.1, 1000, 1), 48000);
    expect(levels).toHaveLength(10);
    expect(levels[3]).toBeCloseTo(10 * Math.log10(0.5), 3);
    expect(speechThreshold(Float64Array.from([-10, -20, -30]))).toBe(-35);
    expect(speechThreshold(Float64Array.from([-50, -60]))).toBe(-65);
    expect(speechThreshold(new Float64Array(0))).toBe(-65);
    // 100 levels: index 5 of the sorted list (the sixth loudest) sets the threshold.
    const hundred = Float64Array.from({ length: 100 }, (_, k) => -k);
    expect(speechThreshold(hundred)).toBe(-30);
  });

  it.each([
    ["12 loud blocks make speech", 100, (b: number) => b >= 20 && b < 32, { start: 0.2, end: 0.32 }],
    ["11 loud blocks in a row do not", 100, (b: number) => b >= 20 && b < 31, null],
    ["the end is the last run of 4 loud blocks", 200, (b: number) => (b >= 10 && b < 40) || (b >= 100 && b < 104) || b === 150, { start: 0.1, end: 1.04 }],
    ["a silent take has none", 50, () => false, null],
  ])("speech span: %s", (_, blocks, loud, span) => {
    const found = speechSpan(takeWithLoudBlocks(blocks, loud), 48000);
    if (span === null) expect(found).toBeNull();
    else {
      expect(found!.start).toBeCloseTo(span.start, 9);
      expect(found!.end).toBeCloseTo(span.end, 9);
    }
  });

  it("has no span for a take shorter than one level block", () => {
    expect(speechSpan(new Float32Array(100), 48000)).toBeNull();
  });

  it("splits peaks into buckets and counts clipped samples", () => {
    const pcm = Float32Array.from([0.1, -0.5, 0.2, 0.9886, -1, 0.3, 0, 0.98]);
    expect(Array.from(peaksOf(pcm, 3))).toEqual([0.5, 1, 0.98].map(Math.fround));
    expect(Array.from(peaksOf(pcm, 8))).toEqual(Array.from(pcm, Math.abs));
    expect(Array.from(peaksOf(Float32Array.from([0.5]), 3))).toEqual([0, 0, 0.5]);
    expect(clipCount(pcm)).toBe(2);
  });

  it("answers one peak per 5 ms, at least one", () => {
    const a = analyseTake(sine(48000, 1.5, 1000, 0.5), 48000);
    expect(a.peaks).toHaveLength(300);
    expect(a.qc.clipped).toBe(0);
    expect(analyseTake(new Float32Array(10), 48000).peaks).toHaveLength(1);
  });
});

describe("guide leak", () => {
  // A guide that holds each value for 12 samples keeps its level through the decimation.
  const next = random(7);
  const guide = new Float32Array(12 * 4000);
  for (let n = 0; n < 4000; n++) guide.fill(n % 5 === 0 ? 0 : next() - 0.5, n * 12, n * 12 + 12);
  let energy = 0;
  let count = 0;
  for (let n = 0; n < 4000; n++) {
    const g = guide[n * 12];
    if (g !== 0) {
      energy += g * g;
      count++;
    }
  }
  const rmsDb = 10 * Math.log10(energy / count);

  it("reads a recording that is the guide at half amplitude as the guide's RMS level - 6.02 dB", () => {
    const recording = guide.map((x) => x / 2);
    expect(guideLeak(recording, guide, 0)).toBeCloseTo(rmsDb - 6.0206, 3);
  });

  it("finds the guide shifted within the slack and misses it beyond", () => {
    const shifted = new Float32Array(guide.length);
    shifted.set(guide.subarray(0, guide.length - 240).map((x) => x / 2), 240);
    expect(guideLeak(shifted, guide, 480)).toBeCloseTo(rmsDb - 6.0206, 1);
    expect(guideLeak(shifted, guide, 120)).toBeLessThan(rmsDb - 20);
  });

  it("is -Infinity for a silent guide", () => {
    expect(guideLeak(guide, new Float32Array(guide.length), 100)).toBe(-Infinity);
  });
});

describe("spectra", () => {
  it("transforms like the discrete Fourier transform", () => {
    const next = random(3);
    const n = 16;
    const re = Float64Array.from({ length: n }, () => next() - 0.5);
    const im = Float64Array.from({ length: n }, () => next() - 0.5);
    const expected = Array.from({ length: n }, (_, k) => {
      let r = 0;
      let i = 0;
      for (let t = 0; t < n; t++) {
        const angle = (-2 * Math.PI * k * t) / n;
        r += re[t] * Math.cos(angle) - im[t] * Math.sin(angle);
        i += re[t] * Math.sin(angle) + im[t] * Math.cos(angle);
      }
      return [r, i];
    });
    fft(re, im);
    expected.forEach(([r, i], k) => {
      expect(re[k]).toBeCloseTo(r, 10);
      expect(im[k]).toBeCloseTo(i, 10);
    });
  });

  it("draws a tone in the row of its frequency, with the specified geometry", () => {
    const s = spectrogram(sine(48000, 2, 1000, 0.5), 48000);
    expect([s.rows, s.lo, s.hi, s.cols]).toEqual([192, 40, 24000, Math.ceil(96000 / 256)]);
    expect(s.hop).toBeCloseTo(256 / 48000, 12);
    expect(s.data).toHaveLength(s.cols * 192);
    const column = s.data.subarray(100 * 192, 101 * 192);
    const loudest = column.indexOf(Math.max(...column));
    // Row k starts at 40 × 600^(k/192) Hz.
    const rowOf = (hz: number) => Math.floor((192 * Math.log(hz / 40)) / Math.log(600));
    expect(Math.abs(loudest - rowOf(1000))).toBeLessThanOrEqual(1);
    expect(column[rowOf(8000)]).toBeLessThan(column[loudest] - 100);
  });

  it("limits the spectrogram to about 4000 columns and gives at least one", { timeout: 60_000 }, () => {
    expect(spectrogram(new Float32Array(4000 * 300 - 7), 48000)).toMatchObject({ cols: 4000, hop: 300 / 48000 });
    const empty = spectrogram(new Float32Array(0), 48000);
    expect(empty.cols).toBe(1);
    expect(Array.from(empty.data).every((b) => b === 0)).toBe(true);
  });

  it("averages a tone's spectrum into its bin", () => {
    const spectrum = averageSpectrum(sine(48000, 2, 3000, 0.5));
    expect(spectrum).toHaveLength(2048);
    const bin = Math.round((3000 / 48000) * 4096);
    expect(spectrum.indexOf(Math.max(...spectrum))).toBe(bin);
    expect(spectrum[bin]).toBeGreaterThan(spectrum[bin + 40] + 60);
  });
});

describe("analysis worker", () => {
  it("answers each kind of request with its id and the buffers to transfer", () => {
    const pcm = sine(48000, 1, 1000, 0.1);
    const analysis = answerRequest({ id: 1, pcm, sr: 48000 });
    expect(analysis.reply).toMatchObject({ id: 1, a: { lufs: expect.closeTo(-23, 0) } });
    expect(analysis.transfer).toEqual(["a" in analysis.reply && analysis.reply.a.peaks.buffer]);
    const leak = answerRequest({ id: 2, pcm, x: pcm, slack: 0 });
    expect(leak).toEqual({ reply: { id: 2, leak: expect.any(Number) }, transfer: [] });
    const spec = answerRequest({ id: 3, pcm, sr: 48000, spec: true });
    expect(spec.reply).toMatchObject({ id: 3, s: { rows: 192 } });
    expect(spec.transfer).toEqual(["s" in spec.reply && spec.reply.s.data.buffer]);
  });

  it("answers a failure with its text", () => {
    const broken = { id: 9, pcm: null as unknown as Float32Array, sr: 48000 };
    const { reply } = answerRequest(broken);
    expect(reply.id).toBe(9);
    expect("error" in reply && reply.error).toMatch(/null/);
  });
});
