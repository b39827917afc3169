import { describe, expect, it } from "vitest";
import { KWeighting } from "../../src/audio/loudness";
import { binCentre, binOf, integratedFromBins, Meter, rangeFromBins } from "../../src/audio/meter";
import type { BlockFigures, MeterReading } from "../../src/audio/messages";
import { TruePeak } from "../../src/audio/true_peak";
import { sine, speechLike } from "./signals";

// Feeds the channels to the meter in 128-frame quanta, as the worklet does.
function feedQuanta(meter: Meter, channels: Float32Array[]): void {
  const frames = channels[0].length;
  for (let at = 0; at < frames; at += 128) {
    meter.feed(channels.map((channel) => channel.subarray(at, Math.min(at + 128, frames))));
  }
}

// The readings of a new meter fed with the channels.
function meterReadings(channels: Float32Array[], rate = 48000): MeterReading[] {
  const readings: MeterReading[] = [];
  feedQuanta(new Meter(rate, (reading) => readings.push(reading)), channels);
  return readings;
}

describe("meter", () => {
  it("reads a 1 kHz sine at peak 0.1 as -23 LUFS once warmed up", { timeout: 60_000 }, () => {
    const readings = meterReadings([sine(48000, 5, 1000, 0.1)]);
    expect(readings).toHaveLength(50);
    expect(readings.slice(0, 3).map((r) => r.m)).toEqual([-Infinity, -Infinity, -Infinity]);
    expect(readings[2].i).toBe(-Infinity);
    for (const r of readings.slice(3)) {
      expect(r.m).toBeCloseTo(-23.0, 1);
      expect(Math.abs(r.i + 23.0)).toBeLessThanOrEqual(0.1);
    }
    expect(readings[28].s).toBe(-Infinity);
    expect(Math.abs(readings[29].s + 23.0)).toBeLessThanOrEqual(0.1);
    const last = readings[49];
    expect(last.peak).toBeCloseTo(0.1, 3);
    expect(last.rms).toBeCloseTo(0.1 / Math.SQRT2, 4);
    expect(last.maxTp).toBeGreaterThanOrEqual(0.0999);
    expect(last.maxTp).toBeLessThan(0.1005);
    expect(last.lra).toBeCloseTo(0, 5);
  });

  it("counts two channels each at weight one and averages their mean squares for RMS", () => {
    const tone = sine(48000, 1, 1000, 0.1);
    const [mono, stereo] = [[tone], [tone, tone]].map((channels) => meterReadings(channels).at(-1)!);
    expect(stereo.m - mono.m).toBeCloseTo(10 * Math.log10(2), 3);
    expect(stereo.rms).toBeCloseTo(mono.rms, 6);
  });

  it("keeps silence at -Infinity with a range of 0", () => {
    const readings = meterReadings([new Float32Array(48000 * 4)]);
    for (const r of readings) {
      expect([r.m, r.s, r.i, r.lra, r.maxTp, r.peak, r.rms]).toEqual([-Infinity, -Infinity, -Infinity, 0, 0, 0, 0]);
    }
  });

  it("reads a non-finite sample as 0 without disturbing the filters", () => {
    const clean = sine(48000, 2, 1000, 0.1);
    const dirty = clean.slice();
    dirty[30000] = NaN;
    dirty[30001] = Infinity;
    dirty[30002] = -Infinity;
    const zeroed = clean.slice();
    zeroed.fill(0, 30000, 30003);
    expect(meterReadings([dirty])).toEqual(meterReadings([zeroed]));
    const last = meterReadings([dirty]).at(-1)!;
    expect(Number.isFinite(last.m) && Number.isFinite(last.i) && Number.isFinite(last.maxTp)).toBe(true);
  });

  it("starts a new measurement on reset and on a change of rate", { timeout: 60_000 }, () => {
    const readings: MeterReading[] = [];
    const meter = new Meter(48000, (reading) => readings.push(reading));
    feedQuanta(meter, [sine(48000, 2, 1000, 0.5)]);
    meter.reset();
    feedQuanta(meter, [sine(48000, 2, 1000, 0.05)]);
    expect(readings.slice(20)).toEqual(meterReadings([sine(48000, 2, 1000, 0.05)]));
    expect(readings.at(-1)!.maxTp).toBeLessThan(0.051);

    meter.setRate(44100);
    readings.length = 0;
    const tone = sine(44100, 1, 1000, 0.1);
    feedQuanta(meter, [tone]);
    expect(readings).toEqual(meterReadings([tone], 44100));
  });

  it("makes a reading every round(rate / 10) frames however the input is cut", () => {
    const counts: number[] = [];
    const meter = new Meter(44100, () => counts.push(1));
    const tone = sine(44100, 1, 440, 0.1);
    for (let at = 0; at < tone.length; at += 1000) meter.feed([tone.subarray(at, at + 1000)]);
    expect(counts).toHaveLength(10);
  });
});

describe("meter histograms", () => {
  it("reads blocks measured elsewhere as it reads the same samples fed to it", { timeout: 60_000 }, () => {
    const rate = 44100;
    const hop = 4410;
    const signal = speechLike(rate, 6, 7, -20, 8);
    // The native input's figures of each block, measured with the same filters.
    const weighting = new KWeighting(rate);
    const truePeak = new TruePeak();
    const blocks: BlockFigures[] = [];
    for (let at = 0; at + hop <= signal.length; at += hop) {
      const block = signal.subarray(at, at + hop);
      let squares = 0;
      let peak = 0;
      for (const x of block) {
        squares += x * x;
        peak = Math.max(peak, Math.abs(x));
      }
      blocks.push({ frames: hop, weighted: weighting.sumOfSquares(block, 0, hop), squares, peak, truePeak: truePeak.peakOf(block, 0, hop) });
    }
    const fromBlocks: MeterReading[] = [];
    const meter = new Meter(rate, (reading) => fromBlocks.push(reading));
    for (const block of blocks) meter.addBlock(block);
    const fromSamples = meterReadings([signal], rate);
    expect(fromBlocks).toHaveLength(60);
    expect(fromBlocks.length).toBe(fromSamples.length);
    fromBlocks.forEach((reading, k) => {
      for (const key of ["m", "s", "i", "lra", "maxTp", "peak", "rms"] as const) {
        if (Number.isFinite(fromSamples[k][key])) expect(reading[key]).toBeCloseTo(fromSamples[k][key], 9);
        else expect(reading[key]).toBe(fromSamples[k][key]);
      }
    });
  });

  it("bins loudness in 0.1 LU steps from -70 and clamps the ends", () => {
    expect([binOf(-70), binOf(-69.95), binOf(-23), binOf(-100), binOf(4.99), binOf(12)]).toEqual([0, 0, 470, 0, 749, 749]);
    expect(binCentre(470)).toBeCloseTo(-22.95, 10);
  });

  it("gates the integrated loudness 10 LU under the ungated mean", () => {
    const counts = new Uint32Array(750);
    const sums = new Float64Array(750);
    const add = (loudness: number, n: number) => {
      const bin = binOf(loudness);
      counts[bin] += n;
      sums[bin] += n * 10 ** ((loudness + 0.691) / 10);
    };
    expect(integratedFromBins(counts, sums)).toBe(-Infinity);
    add(-20, 10);
    add(-60, 10);
    // Ungated mean of equal counts at -20 and -60 is about -23: the -60 blocks fall under the gate.
    expect(integratedFromBins(counts, sums)).toBeCloseTo(-20, 6);
  });

  it("takes the loudness range from the 10th to the 95th percentile above the relative gate", () => {
    const counts = new Uint32Array(750);
    expect(rangeFromBins(counts)).toBe(0);
    counts[binOf(-20)] = 1;
    expect(rangeFromBins(counts)).toBe(0);
    for (let k = 0; k <= 100; k++) counts[binOf(-30 + k * 0.1)] += 1;
    counts[binOf(-65)] += 50; // far under the gate
    const centres: number[] = [];
    for (let b = 0; b < 750; b++) for (let n = 0; n < counts[b]; n++) if (binCentre(b) > -45) centres.push(binCentre(b));
    const at = (p: number) => centres[centres.findIndex((_, i) => i + 1 > p * (centres.length - 1))];
    expect(rangeFromBins(counts)).toBeCloseTo(at(0.95) - at(0.1), 6);
    expect(rangeFromBins(counts)).toBeGreaterThan(8);
  });
});

describe("true peak", () => {
  it("finds the peak between samples of a tone at a quarter of the rate", () => {
    // Samples at ±45° of each crest read 0.707 of it; the interpolated values recover the crest.
    const tone = Float32Array.from({ length: 400 }, (_, t) => 0.5 * Math.sin((2 * Math.PI * t) / 4 + Math.PI / 4));
    expect(Math.max(...tone.map(Math.abs))).toBeCloseTo(0.5 * Math.SQRT1_2, 6);
    const truePeak = new TruePeak();
    const peaks = [0, 100, 200, 300].map((from) => truePeak.peakOf(tone, from, 100));
    for (const peak of peaks.slice(1)) {
      expect(20 * Math.log10(peak / 0.5)).toBeGreaterThan(-0.5);
      expect(20 * Math.log10(peak / 0.5)).toBeLessThan(0.3);
    }
    // Fed in pieces or at once, the history carries over.
    expect(new TruePeak().peakOf(tone, 0, 400)).toBe(Math.max(...peaks));
  });
});
