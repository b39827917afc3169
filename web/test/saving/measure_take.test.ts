import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Clip } from "../../src/audio/clip_player";
import { beepLeak, measureTake, partnerMix } from "../../src/saving/measure_take";
import { captured, fakeServices, pass, restoreServices, type FakeWorker } from "./fakes";

const sr = 8000;
let worker: FakeWorker;

beforeEach(() => (worker = fakeServices()));
afterEach(restoreServices);

const tone = (pcm: Float32Array, frequency: number, from: number, seconds: number, amplitude: number) => {
  for (let i = 0; i < seconds * sr; i++) pcm[Math.round(from * sr) + i] += amplitude * Math.sin((2 * Math.PI * frequency * i) / sr);
};

// A clip whose buffer holds `samples` on `channels` channels.
const clip = (at: number, samples: Float32Array, channels = 1, gainDb = 0): Clip => ({
  at,
  dur: samples.length / sr,
  gainDb,
  load: async () => ({ numberOfChannels: channels, getChannelData: () => samples }) as unknown as AudioBuffer,
});

describe("measuring a take", () => {
  it("rounds each metadata field and leaves absent what was not measured", async () => {
    worker.analysis = { lufs: -23.456, span: { start: 0.12345, end: 0.98765 }, qc: { clipped: 2 } };
    const pcm = new Float32Array(sr).fill(0.25);
    const take = await measureTake(pass({ pre: 1.23456 }), captured(pcm, sr), 0.123456, false);
    expect(take.meta).toEqual({
      filmStart: 0.1235, preroll: 1.235, peak: -12.04, rms: -12.04, lufs: -23.46, voice: [0.123, 0.988],
      variant: "full", rate: sr, clock: "picture", inLatencyMs: 13, textKey: "0123456789abcdef", rev: 2,
    });
    expect([take.secs, take.clipped, take.line, take.capture]).toEqual([1, 2, "L1", pass().capture]);
  });

  it("keeps loudness, span and clip count empty when the worker fails, and silence at the floor", async () => {
    worker.analysis = null;
    const take = await measureTake(pass(), captured(new Float32Array(800), sr), 1, false);
    expect([take.meta.lufs, take.meta.voice, take.clipped, take.meta.peak, take.meta.rms]).toEqual([null, null, null, -400, -400]);
  });

  it.each([
    ["no picture", { usePic: false }, false, "none", null],
    ["a coarse picture clock", { usePic: true, leader: true }, true, "coarse", 1],
    ["a pass that started before the film", { usePic: true, leader: true }, false, "leader", 1],
    ["picture", { usePic: true }, false, "picture", 1],
    ["the native output, the page hidden", { usePic: true, native: true }, true, "output", 1],
    ["the native output, no picture", { usePic: false, native: true }, false, "none", null],
  ])("names the clock of %s", async (_name, fields, coarse, clock, filmStart) => {
    const take = await measureTake(pass(fields), captured(new Float32Array(800), sr), 1, coarse);
    expect([take.meta.clock, take.meta.filmStart]).toEqual([clock, filmStart]);
  });

  it("warns of sync when the picture stalled or the audio clock jumped", async () => {
    const stalled = await measureTake(pass({ stalled: true }), captured(new Float32Array(800), sr), 1, false);
    const jumped = await measureTake(pass(), captured(new Float32Array(800), sr, { syncWarn: true }), 1, false);
    const steady = await measureTake(pass(), captured(new Float32Array(800), sr), 1, false);
    expect([stalled.meta.syncWarn, jumped.meta.syncWarn, "syncWarn" in steady.meta]).toEqual([true, true, false]);
  });

  it.each([
    [-60, undefined],
    [-59.9, -59.9],
    [-59.94, -59.9],
    [-12.06, -12.1],
    [-Infinity, undefined],
  ])("stores a partner leak of %s dB as %s", async (leak, stored) => {
    worker.leak = leak;
    const guide = [clip(0, new Float32Array(800).fill(0.1))];
    const take = await measureTake(pass({ guide }), captured(new Float32Array(sr), sr), 0, false);
    expect(take.meta.guideLeak).toBe(stored);
  });

  it("measures no partner leak when the picture stalled or the film start is unknown", async () => {
    worker.leak = -20;
    const guide = [clip(0, new Float32Array(800).fill(0.1))];
    const stalled = await measureTake(pass({ guide, stalled: true }), captured(new Float32Array(sr), sr), 0, false);
    const unplaced = await measureTake(pass({ guide }), captured(new Float32Array(sr), sr), null, false);
    expect([stalled.meta.guideLeak, unplaced.meta.guideLeak]).toEqual([undefined, undefined]);
  });

  it("hears the count-in beeps where they sounded, above -60 dB only", async () => {
    // Window at 2 s, beat 0.5 s, capture from film 0: beeps at 0.5 s, 1 s (1000 Hz) and 1.5 s (1500 Hz).
    const loud = new Float32Array(2 * sr);
    tone(loud, 1500, 1.52, 0.05, 0.01);
    const quiet = new Float32Array(2 * sr);
    tone(quiet, 1500, 1.5, 0.05, 0.0005);
    expect(beepLeak(loud, sr, 2, 0.5, 0)).toBeCloseTo(-40, 0);
    const heard = await measureTake(pass({ ws: 2, we: 3, useBeeps: true }), captured(loud, sr), 0, false);
    const faint = await measureTake(pass({ ws: 2, we: 3, useBeeps: true }), captured(quiet, sr), 0, false);
    const unused = await measureTake(pass({ ws: 2, we: 3, useBeeps: false }), captured(loud, sr), 0, false);
    expect(heard.meta.beepLeak).toBeCloseTo(-40, 0);
    expect(["beepLeak" in faint.meta, "beepLeak" in unused.meta]).toEqual([false, false]);
  });

  it("builds the partner mix at the capture's length with the actor's own line silenced", async () => {
    const partner = new Float32Array(4 * sr).fill(1);
    // Capture from film 1 s for 4 s; the line's window 2..3 s is silenced from 1.7 to 3.5 s.
    const mix = await partnerMix([clip(0.5, partner, 1, -6)], 4 * sr, sr, 1, 2, 3);
    const level = 10 ** (-6 / 20) * Math.SQRT1_2;
    expect(mix.length).toBe(4 * sr);
    expect(mix[0]).toBeCloseTo(level, 5);
    expect(mix[Math.round(0.69 * sr)]).toBeCloseTo(level, 5);
    expect(mix[Math.round(0.71 * sr)]).toBe(0);
    expect(mix[Math.round(2.49 * sr)]).toBe(0);
    expect(mix[Math.round(2.51 * sr)]).toBeCloseTo(level, 5);
    // The partner's clip ends at film 4.5 s, 3.5 s into the capture.
    expect(mix[Math.round(3.6 * sr)]).toBe(0);
  });
});
