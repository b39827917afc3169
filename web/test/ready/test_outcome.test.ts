// Synthesised ten-second test recordings through the whole analysis: the verdict, the
// channel the voice was moved to, and the residual latency the probe gives.
import { describe, expect, it } from "vitest";
import { probeSweep } from "../../src/ready/probe";
import { testOutcome, type TestContext, type TestRecording } from "../../src/ready/test_outcome";
import { sameSignal } from "../../src/ready/level_stats";
import { verdictLine } from "../../src/ready/verdict";
import { setLang } from "../../src/texts/text";

// A seeded generator, so that every run synthesises the same noise.
function noise(seed: number): () => number {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return ((s >>> 0) / 4294967296) * 2 - 1;
  };
}

interface Track {
  floorDb?: number; // the room noise
  voiceDb?: number | null; // RMS of the speech-like bursts from 3 to 9 s; null: none
  voiceSeed?: number;
  probe?: { delayMs: number; gainDb: number } | null;
  clip?: boolean;
}

const probeMs = 2200; // page time of the probe; the capture starts at page time 0

function track(rate: number, spec: Track, seed: number): Float32Array {
  const n = 10 * rate;
  const out = new Float32Array(n);
  const floor = 10 ** ((spec.floorDb ?? -70) / 20) * Math.sqrt(3);
  const hiss = noise(seed);
  for (let k = 0; k < n; k++) out[k] = floor * hiss();
  if (spec.voiceDb !== null) {
    const voice = noise(spec.voiceSeed ?? 99);
    const level = 10 ** ((spec.voiceDb ?? -20) / 20);
    const pitch = 180 + 37 * (spec.voiceSeed ?? 1);
    // Syllables of 180 ms every 250 ms: a 220 Hz buzz under a raised-cosine envelope, with noise.
    for (let k = 3 * rate; k < 9 * rate; k++) {
      const t = k / rate;
      const phase = ((t - 3) % 0.25) / 0.18;
      if (phase >= 1) continue;
      const env = 0.5 - 0.5 * Math.cos(2 * Math.PI * phase);
      const buzz = Math.sin(2 * Math.PI * pitch * t) + 0.5 * Math.sin(2 * Math.PI * 2 * pitch * t + 1) + 0.4 * voice();
      out[k] += 1.9 * level * env * buzz;
    }
  }
  if (spec.clip) for (let k = 5 * rate; k < 5 * rate + 40; k++) out[k] = k % 2 ? 1 : -1;
  if (spec.probe) {
    const probe = probeSweep(48000);
    const gain = 10 ** (spec.probe.gainDb / 20);
    const start = ((probeMs + spec.probe.delayMs) / 1000) * rate;
    // The probe delayed by a fraction of a sample: linear interpolation of the sweep.
    for (let k = Math.floor(start); k < start + (probe.length * rate) / 48000 + 2 && k < n; k++) {
      const x = ((k - start) * 48000) / rate;
      const i = Math.floor(x);
      if (i < 0 || i + 1 >= probe.length) continue;
      out[k] += gain * (probe[i] + (probe[i + 1] - probe[i]) * (x - i));
    }
  }
  return out;
}

interface Case {
  name: string;
  rate?: number;
  tracks: Track[];
  context?: Partial<TestContext>;
  drop?: [number, number]; // seconds of frames that never came
  applied?: number;
  key: string;
  kind?: string;
  moved?: number | null;
  residual?: number | null;
}

const headphones = { delayMs: 23.37, gainDb: -60 };

const cases: Case[] = [
  { name: "a clean voice, the probe faint: ok with its latency", tracks: [{ probe: headphones }], key: "ok", residual: 23.37 },
  { name: "speakers: the probe loud in the microphone", tracks: [{ probe: { delayMs: 87.6, gainDb: -12 } }], key: "leak", residual: 87.6 },
  { name: "a second test counts the residual already applied once", tracks: [{ probe: { delayMs: 40, gainDb: -60 } }], applied: 31.5, key: "ok", residual: 40 },
  { name: "no probe heard: latency unknown", tracks: [{ probe: null }], key: "latency", residual: null },
  { name: "no probe heard, device figures known", tracks: [{ probe: null }], context: { inMs: 8, outMs: 12 }, key: "ok", residual: null },
  { name: "a lag past 120 ms in all", tracks: [{ probe: { delayMs: 150, gainDb: -60 } }], key: "slow", residual: 150 },
  { name: "silence only", tracks: [{ voiceDb: null, probe: headphones }], key: "voice" },
  { name: "clipping", tracks: [{ clip: true, probe: headphones }], key: "clip" },
  { name: "a quiet voice", tracks: [{ voiceDb: -34, floorDb: -80, probe: headphones }], key: "quiet" },
  { name: "a hot voice", tracks: [{ voiceDb: -13, probe: headphones }], key: "hot" },
  { name: "a loud room", tracks: [{ floorDb: -27, voiceDb: -20, probe: headphones }], key: "noise", kind: "bad" },
  { name: "a noticeable room", tracks: [{ floorDb: -35, voiceDb: -20, probe: headphones }], key: "noise", kind: "warn" },
  { name: "dropped blocks", tracks: [{ probe: headphones }], drop: [6, 6.2], key: "drop" },
  { name: "most frames missing", tracks: [{ probe: headphones }], drop: [3, 9], key: "stream" },
  { name: "a 16 kHz headset", rate: 16000, tracks: [{ probe: { delayMs: 23.37, gainDb: -50 } }], context: { deviceRate: 16000 }, key: "narrow", residual: 23.37 },
  { name: "the system processes the voice", tracks: [{ probe: headphones }], context: { processed: true }, key: "proc" },
  { name: "the voice on input 2 moves there", tracks: [{ voiceDb: null }, { probe: headphones }], key: "ok", moved: 1, residual: 23.37 },
  { name: "the voice on input 2, input 1 chosen by hand", tracks: [{ voiceDb: null }, { probe: headphones }], context: { manual: true }, key: "other", moved: null },
  { name: "two voices within 6 dB", tracks: [{ voiceDb: -20, voiceSeed: 1 }, { voiceDb: -23, voiceSeed: 2, probe: headphones }], key: "several" },
  { name: "a 96 kHz device, decimated by two", rate: 96000, tracks: [{ probe: { delayMs: 61.2, gainDb: -50 } }], key: "ok", residual: 61.2 },
];

function recording(c: Case): TestRecording {
  const rate = c.rate ?? 48000;
  const chans = c.tracks.map((spec, i) => track(rate, spec, 7 + i));
  let frames = 10 * rate;
  if (c.drop) {
    const [from, to] = c.drop.map((s) => Math.round(s * rate));
    for (const pcm of chans) pcm.fill(0, from, to);
    frames -= to - from;
  }
  // The capture placed its first frame at `applied` ms less than it heard it.
  const applied = c.applied ?? 0;
  return { chans, rate, frames, gaps: c.drop ? 1 : 0, atMs: -applied, appliedMs: applied, probeMs, probeRate: 48000 };
}

const context = (c: Case): TestContext => ({ channel: 0, manual: false, deviceRate: c.rate ?? 48000, processed: false, inMs: 0, outMs: 0, ...c.context });

describe("a test recording", () => {
  it.each(cases)("$name → $key", (c) => {
    const outcome = testOutcome(recording(c), context(c));
    expect(outcome.verdict.key).toBe(c.key);
    if (c.kind) expect(outcome.verdict.kind).toBe(c.kind);
    if (c.moved !== undefined) expect(outcome.moved).toBe(c.moved);
    if (c.residual === null) expect(outcome.residualMs).toBeNull();
    else if (c.residual !== undefined) expect(Math.abs(outcome.residualMs! - c.residual)).toBeLessThanOrEqual(0.5);
  });

  it("the same voice on inputs 1 and 2 picks input 1", () => {
    const rate = 48000;
    const voice = track(rate, { probe: headphones }, 3);
    const quieter = voice.map((x) => 0.7 * x);
    const outcome = testOutcome({ ...recording(cases[0]), chans: [voice, quieter] }, context(cases[0]));
    expect(sameSignal(voice, quieter, rate)).toBe(true);
    expect(outcome.report?.pick).toBe(0);
    expect(outcome.moved).toBeNull();
    expect(outcome.verdict.key).toBe("ok");
    // Louder on input 2 by more than the two differ: still the lowest input.
    const swapped = testOutcome({ ...recording(cases[0]), chans: [quieter, voice] }, context(cases[0]));
    expect(swapped.report?.pick).toBe(0);
  });

  it("says the verdict: the input the voice is on, the kHz of a narrow device, the input a voice was moved to", () => {
    setLang("en");
    const other = testOutcome(recording(cases[17]), context(cases[17]));
    expect(other.verdict.action).toBe("use");
    expect(verdictLine(other.verdict, other.moved)).toBe("The voice goes to input 2, not the one chosen.");
    const narrow = testOutcome(recording(cases[14]), context(cases[14]));
    expect(verdictLine(narrow.verdict, narrow.moved)).toMatch(/^The microphone delivers only 16\.0 kHz, /);
    const moved = testOutcome(recording(cases[16]), context(cases[16]));
    expect(verdictLine(moved.verdict, moved.moved)).toBe("The voice was found on input 2. The voice is clean, with headroom for louder lines.");
    // A bad verdict after a move says only itself.
    expect(verdictLine({ ...moved.verdict, kind: "bad" }, 1)).toBe("The voice is clean, with headroom for louder lines.");
    setLang("uk");
    expect(verdictLine(narrow.verdict, null)).toMatch(/16,0/);
    setLang("en");
  });

  it("keeps no residual outside −100 … 400 ms", () => {
    // Heard 450 ms after it played: within the search, found, but not kept.
    const late: Case = { name: "", tracks: [{ probe: { delayMs: 450, gainDb: -30 } }], key: "" };
    const outcome = testOutcome(recording(late), context(late));
    expect(outcome.verdict.key).toBe("leak");
    expect(outcome.residualMs).toBeNull();
  });
});
