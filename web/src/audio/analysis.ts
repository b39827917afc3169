// Measurements of a decoded take: integrated loudness, 10 ms levels and the span of speech,
// display peaks, clipping, and the leak of a guide signal into a recording. The analysis
// worker runs them; the page uses the level, threshold, peak and clip functions directly.
import { KWeighting, loudnessOf } from "./loudness";
import type { SpeechSpan, TakeAnalysis } from "./messages";

// Exact integrated loudness of one channel over whole 100 ms blocks.
export function integratedLoudness(pcm: Float32Array, rate: number): number {
  const size = Math.round(0.1 * rate);
  const count = size > 0 ? Math.floor(pcm.length / size) : 0;
  const weighting = new KWeighting(rate);
  const blocks = new Float64Array(count);
  for (let b = 0; b < count; b++) blocks[b] = weighting.sumOfSquares(pcm, b * size, size) / size;
  const kept: number[] = [];
  for (let b = 0; b + 4 <= count; b++) {
    const q = (blocks[b] + blocks[b + 1] + blocks[b + 2] + blocks[b + 3]) / 4;
    if (loudnessOf(q) > -70) kept.push(q);
  }
  if (kept.length === 0) return -Infinity;
  const gate = loudnessOf(kept.reduce((a, b) => a + b, 0) / kept.length) - 10;
  const loud = kept.filter((q) => loudnessOf(q) > gate);
  if (loud.length === 0) return -Infinity;
  return loudnessOf(loud.reduce((a, b) => a + b, 0) / loud.length);
}

export function levelBlockSize(rate: number): number {
  return Math.round(0.01 * rate);
}

// The level in dB of every whole 10 ms block.
export function levels10ms(pcm: Float32Array, rate: number): Float64Array {
  const size = levelBlockSize(rate);
  const count = size > 0 ? Math.floor(pcm.length / size) : 0;
  const levels = new Float64Array(count);
  for (let b = 0; b < count; b++) {
    let sum = 0;
    for (let t = b * size; t < (b + 1) * size; t++) sum += pcm[t] * pcm[t];
    levels[b] = 10 * Math.log10(sum / size + 1e-12);
  }
  return levels;
}

// The level above which a block counts as speech: 25 dB under the loudest 5 %, at least -65 dB.
export function speechThreshold(levels: Float64Array): number {
  const sorted = Float64Array.from(levels).sort().reverse();
  const loud = sorted[Math.floor(0.05 * sorted.length)] ?? -120;
  return Math.max(loud - 25, -65);
}

// From the first 120 ms of speech to the end of the last 40 ms of it.
export function speechSpan(pcm: Float32Array, rate: number): SpeechSpan | null {
  const levels = levels10ms(pcm, rate);
  if (levels.length === 0) return null;
  const threshold = speechThreshold(levels);
  const loud = Array.from(levels, (level) => level > threshold);
  const runAt = (at: number, length: number) => {
    for (let k = 0; k < length; k++) if (!loud[at + k]) return false;
    return true;
  };
  let first = -1;
  for (let b = 0; b + 12 <= loud.length && first < 0; b++) if (runAt(b, 12)) first = b;
  if (first < 0) return null;
  let last = first;
  for (let b = loud.length - 4; b >= 0; b--) {
    if (runAt(b, 4)) {
      last = b;
      break;
    }
  }
  const size = levelBlockSize(rate);
  return { start: (first * size) / rate, end: ((last + 4) * size) / rate };
}

// The largest |x| of each of `count` equal buckets.
export function peaksOf(pcm: Float32Array, count: number): Float32Array {
  const peaks = new Float32Array(count);
  for (let i = 0; i < count; i++) {
    const from = Math.floor((i * pcm.length) / count);
    const to = Math.min(Math.floor(((i + 1) * pcm.length) / count), pcm.length);
    let peak = 0;
    for (let t = from; t < to; t++) {
      const magnitude = Math.abs(pcm[t]);
      if (magnitude > peak) peak = magnitude;
    }
    peaks[i] = peak;
  }
  return peaks;
}

export const clipLevel = 0.9886;

export function clipCount(pcm: Float32Array): number {
  let count = 0;
  for (let t = 0; t < pcm.length; t++) if (Math.abs(pcm[t]) >= clipLevel) count++;
  return count;
}

export function analyseTake(pcm: Float32Array, rate: number): TakeAnalysis {
  return {
    lufs: integratedLoudness(pcm, rate),
    span: speechSpan(pcm, rate),
    peaks: peaksOf(pcm, Math.max(1, Math.round((pcm.length / rate) * 200))),
    qc: { clipped: clipCount(pcm) },
  };
}

const decimation = 12;

function decimated(pcm: Float32Array): Float64Array {
  const out = new Float64Array(Math.floor(pcm.length / decimation));
  for (let n = 0; n < out.length; n++) {
    let sum = 0;
    for (let k = 0; k < decimation; k++) sum += pcm[n * decimation + k];
    out[n] = sum / decimation;
  }
  return out;
}

// The level (dB) of the guide's contribution to the recording: the regression gain of the
// recording on the guide at the best lag within the slack (samples), times the guide's RMS.
export function guideLeak(pcm: Float32Array, guide: Float32Array, slack: number): number {
  const x = decimated(guide);
  const y = decimated(pcm);
  const positions: number[] = [];
  let energy = 0;
  for (let n = 0; n < x.length; n++) {
    if (x[n] === 0) continue;
    positions.push(n);
    energy += x[n] * x[n];
  }
  if (energy === 0) return -Infinity;
  const lags = Math.round(slack / decimation);
  let best = 0;
  for (let lag = -lags; lag <= lags; lag++) {
    let correlation = 0;
    for (const n of positions) {
      const m = n + lag;
      if (m >= 0 && m < y.length) correlation += x[n] * y[m];
    }
    best = Math.max(best, Math.abs(correlation));
  }
  return 20 * Math.log10((best / energy) * Math.sqrt(energy / positions.length));
}
