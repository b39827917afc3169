// The test's probe: a 0.3 s exponential sweep from 400 to 3200 Hz with raised-cosine ends,
// and where it arrives in the recording: a coarse correlation at a quarter of the rate,
// refined at the full rate, checked third by third and placed between samples.
import { resampled } from "./sounds";

export const probeSeconds = 0.3;
const fadeSeconds = 0.03;
const low = 400;
const ratio = 8; // 3200 / 400
const amplitude = Math.SQRT2 * 10 ** (-24 / 20);

export function probeSweep(rate: number): Float32Array {
  const n = Math.round(probeSeconds * rate);
  const out = new Float32Array(n);
  const k = Math.log(ratio) / probeSeconds;
  const fade = fadeSeconds * rate;
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const phase = ((2 * Math.PI * low) / k) * (Math.exp(t * k) - 1);
    const edge = Math.min(i, n - 1 - i);
    const shape = edge < fade ? 0.5 - 0.5 * Math.cos((Math.PI * edge) / fade) : 1;
    out[i] = amplitude * shape * Math.sin(phase);
  }
  return out;
}

export interface ProbeFinding {
  at: number; // seconds into the recording, between samples
  gainDb: number;
}

// Averages whole groups of `factor` samples.
function decimate(pcm: Float32Array, factor: number): Float32Array {
  if (factor <= 1) return pcm;
  const out = new Float32Array(Math.floor(pcm.length / factor));
  for (let j = 0; j < out.length; j++) {
    let sum = 0;
    for (let k = 0; k < factor; k++) sum += pcm[j * factor + k];
    out[j] = sum / factor;
  }
  return out;
}

// Sums of 8-sample windows every 4 samples.
function quarter(pcm: Float32Array): Float32Array {
  const out = new Float32Array(Math.max(0, Math.floor((pcm.length - 8) / 4) + 1));
  for (let j = 0; j < out.length; j++) {
    let sum = 0;
    for (let k = 0; k < 8; k++) sum += pcm[4 * j + k];
    out[j] = sum;
  }
  return out;
}

function correlate(signal: Float32Array, probe: Float32Array, lag: number, from = 0, to = probe.length): number {
  let sum = 0;
  for (let k = from; k < to; k++) sum += (signal[lag + k] ?? 0) * probe[k];
  return sum;
}

function energy(probe: Float32Array, from = 0, to = probe.length): number {
  let sum = 0;
  for (let k = from; k < to; k++) sum += probe[k] * probe[k];
  return sum;
}

const searchBefore = 0.1;
const searchSpan = 0.6;
const clarityDb = 18;
const spreadDb = 20;

// The probe (made at `probeRate`) in a recording at `rate`, expected `expected` seconds in;
// none when its correlation is not clear or its thirds disagree.
export function findProbe(recording: Float32Array, rate: number, probeRate: number, expected: number): ProbeFinding | null {
  const factor = Math.max(1, Math.floor(rate / probeRate));
  const r = rate / factor;
  const signal = decimate(recording, factor);
  const probe = resampled(probeSweep(probeRate), probeRate, r);
  const first = Math.max(0, Math.round((expected - searchBefore) * r));
  const last = Math.min(signal.length - probe.length, first + Math.round(searchSpan * r));
  if (last <= first) return null;

  const coarseSignal = quarter(signal.subarray(first, last + probe.length));
  const coarseProbe = quarter(probe);
  const values: number[] = [];
  let best = 0;
  for (let j = 0; 4 * j <= last - first; j++) {
    const c = correlate(coarseSignal, coarseProbe, j);
    values.push(c);
    if (Math.abs(c) > Math.abs(values[best])) best = j;
  }
  const rms = Math.sqrt(values.reduce((sum, c) => sum + c * c, 0) / values.length);
  if (!(rms > 0) || 20 * Math.log10(Math.abs(values[best]) / rms) < clarityDb) return null;

  const coarse = first + 4 * best;
  let lag = coarse;
  for (let l = Math.max(0, coarse - 4); l <= Math.min(signal.length - probe.length, coarse + 4); l++) {
    if (Math.abs(correlate(signal, probe, l)) > Math.abs(correlate(signal, probe, lag))) lag = l;
  }
  const third = Math.floor(probe.length / 3);
  const gains = [0, 1, 2].map((p) => Math.abs(correlate(signal, probe, lag, p * third, (p + 1) * third)) / energy(probe, p * third, (p + 1) * third));
  if (Math.min(...gains) <= 0 || 20 * Math.log10(Math.max(...gains) / Math.min(...gains)) > spreadDb) return null;

  const c0 = correlate(signal, probe, lag);
  const before = Math.abs(correlate(signal, probe, lag - 1));
  const after = Math.abs(correlate(signal, probe, lag + 1));
  const peak = Math.abs(c0);
  const bend = before - 2 * peak + after;
  const shift = bend < 0 ? (0.5 * (before - after)) / bend : 0;
  const height = peak - 0.25 * (before - after) * shift;
  // An averaged sample stands at the middle of its group.
  const at = (lag + shift) / r + (factor - 1) / (2 * rate);
  return { at, gainDb: 20 * Math.log10(height / energy(probe)) };
}
