// The earlier passes of a punch-in: which part of each one wins, the sound they replay up to
// the punch point and the waveform shown of them.
import type { Clip } from "../audio/clip_player";
import { pcmSound } from "../audio/native_output";

// One earlier pass of a take.
export interface RolledPart {
  capture: string;
  journaled: Promise<boolean>;
  at: number; // film time of its first sample
  punch: number; // film time from which it wins (−∞ for the first)
  pcm: Float32Array;
  sr: number;
  take: Promise<unknown>;
}

export interface Segment {
  part: number;
  from: number;
  to: number;
}

const shortestPiece = 0.05;
const fadeSeconds = 0.01;
export const peaksPerSecond = 200;

const endOf = (part: RolledPart) => part.at + part.pcm.length / part.sr;
const winsFrom = (part: RolledPart) => Math.max(part.at, part.punch);

// Each part from its own punch point up to where the next one wins.
export function partSegments(parts: RolledPart[]): Segment[] {
  const segments: Segment[] = [];
  parts.forEach((part, i) => {
    const from = winsFrom(part);
    const to = Math.min(endOf(part), i + 1 < parts.length ? winsFrom(parts[i + 1]) : Infinity);
    if (to - from >= shortestPiece) segments.push({ part: i, from, to });
  });
  return segments;
}

// The parts' sound from `from` to the punch point in one buffer at the first part's rate,
// its last 10 ms faded out.
export function assembleCue(parts: RolledPart[], from: number, punch: number): { pcm: Float32Array; sr: number; at: number } | null {
  if (parts.length === 0 || punch <= from) return null;
  const sr = parts[0].sr;
  const start = Math.max(from, winsFrom(parts[0]));
  const length = Math.max(0, Math.round((punch - start) * sr));
  if (length === 0) return null;
  const pcm = new Float32Array(length);
  for (const segment of partSegments(parts)) {
    const part = parts[segment.part];
    const a = Math.max(segment.from, start);
    const b = Math.min(segment.to, punch);
    for (let i = Math.round((a - start) * sr); i < Math.round((b - start) * sr) && i < length; i++) {
      const source = Math.round((start + i / sr - part.at) * part.sr);
      if (source >= 0 && source < part.pcm.length) pcm[i] = part.pcm[source];
    }
  }
  const fade = Math.min(length, Math.round(fadeSeconds * sr));
  for (let i = 0; i < fade; i++) pcm[length - fade + i] *= 1 - (i + 1) / fade;
  return { pcm, sr, at: start };
}

// The largest magnitude of each 5 ms of the cue.
export function cuePeaks(cue: { pcm: Float32Array; sr: number }): Float32Array {
  const step = Math.max(1, Math.round(cue.sr / peaksPerSecond));
  const peaks = new Float32Array(Math.ceil(cue.pcm.length / step));
  for (let i = 0; i < cue.pcm.length; i++) peaks[Math.floor(i / step)] = Math.max(peaks[Math.floor(i / step)], Math.abs(cue.pcm[i]));
  return peaks;
}

// The mixer takes at most a minute of the page's samples in one sound.
const cuePieceSeconds = 30;

// Samples at `from` Hz at `to` Hz, read between neighbours.
function resampled(pcm: Float32Array, from: number, to: number): Float32Array {
  if (from === to) return pcm;
  const out = new Float32Array(Math.round((pcm.length * to) / from));
  for (let i = 0; i < out.length; i++) {
    const x = (i * from) / to;
    const k = Math.floor(x);
    const a = pcm[Math.min(k, pcm.length - 1)];
    const b = pcm[Math.min(k + 1, pcm.length - 1)];
    out[i] = a + (b - a) * (x - k);
  }
  return out;
}

// The replayed sound as clips of up to 30 s, for the native output (which plays them on the
// film's frames) and the page's own player.
export function cueClips(cue: { pcm: Float32Array; sr: number; at: number }, gainDb: number, audio: { buffer(samples: Float32Array, rate: number): AudioBuffer }): Clip[] {
  const clips: Clip[] = [];
  const step = cuePieceSeconds * cue.sr;
  for (let first = 0; first < cue.pcm.length; first += step) {
    const samples = cue.pcm.subarray(first, Math.min(cue.pcm.length, first + step));
    clips.push({
      at: cue.at + first / cue.sr,
      dur: samples.length / cue.sr,
      gainDb,
      load: async () => audio.buffer(samples, cue.sr),
      sound: async (rate) => pcmSound(resampled(samples, cue.sr, rate)),
    });
  }
  return clips;
}
