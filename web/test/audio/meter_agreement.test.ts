// The meter against libebur128 run natively on the same samples (the reference tool is
// built with the native tests; its path comes in DUBDESK_EBUR128).
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import { Meter } from "../../src/audio/meter";
import type { MeterReading } from "../../src/audio/messages";
import { speechLike } from "./signals";

const tool = process.env.DUBDESK_EBUR128;

interface Reference {
  m: number | null;
  s: number | null;
  i: number | null;
  lra: number;
  tp: number;
}

async function reference(channels: Float32Array[], rate: number): Promise<Reference[]> {
  const frames = channels[0].length;
  const interleaved = new Float32Array(frames * channels.length);
  for (let f = 0; f < frames; f++) for (let c = 0; c < channels.length; c++) interleaved[f * channels.length + c] = channels[c][f];
  const run = promisify(execFile)(tool!, [String(rate), String(channels.length)], { maxBuffer: 64 << 20 });
  run.child.stdin!.end(Buffer.from(interleaved.buffer));
  const { stdout } = await run;
  return stdout.trim().split("\n").map((line) => JSON.parse(line) as Reference);
}

function readings(channels: Float32Array[], rate: number): MeterReading[] {
  const out: MeterReading[] = [];
  const meter = new Meter(rate, (reading) => out.push(reading));
  for (let at = 0; at < channels[0].length; at += 128) meter.feed(channels.map((c) => c.subarray(at, at + 128)));
  return out;
}

const cases: [string, number, () => Float32Array[]][] = [
  ["mono speech at 48 kHz", 48000, () => [speechLike(48000, 60, 1, -20, 14)]],
  ["stereo speech at 44.1 kHz", 44100, () => [speechLike(44100, 40, 2, -28, 8), speechLike(44100, 40, 3, -31, 8)]],
  ["loud mono speech near full scale", 48000, () => [speechLike(48000, 30, 4, -6, 4)]],
];

describe.skipIf(!tool)("meter agreement with libebur128", () => {
  it.each(cases)("%s", { timeout: 300_000 }, async (_, rate, make) => {
    const channels = make();
    const pending = reference(channels, rate);
    const ours = readings(channels, rate);
    const theirs = await pending;
    expect(ours).toHaveLength(theirs.length);
    const worst = { m: 0, s: 0, i: 0 };
    // Our momentary and short-term values wait for a full window; libebur128's do not.
    const from = { m: 3, s: 29, i: 0 };
    ours.forEach((reading, k) => {
      const expected = theirs[k];
      for (const key of ["m", "s", "i"] as const) {
        const value = expected[key];
        if (k < from[key] || value === null || value <= -70) continue;
        worst[key] = Math.max(worst[key], Math.abs(reading[key] - value));
      }
    });
    const last = ours.at(-1)!;
    const lastReference = theirs.at(-1)!;
    expect(worst.m).toBeLessThanOrEqual(0.1);
    expect(worst.s).toBeLessThanOrEqual(0.1);
    expect(worst.i).toBeLessThanOrEqual(0.1);
    expect(Math.abs(last.lra - lastReference.lra)).toBeLessThanOrEqual(0.1);
    expect(Math.abs(20 * Math.log10(last.maxTp) - 20 * Math.log10(lastReference.tp))).toBeLessThanOrEqual(0.2);
    // The signals are meant to exercise the range and the gate: check that they do.
    expect(lastReference.lra).toBeGreaterThan(2);
  });
});
