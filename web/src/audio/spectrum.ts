// Spectra of decoded audio: the take spectrogram of the analysis worker and the average
// spectrum of the Sound view, over one in-place radix-2 FFT.
import type { Spectrogram } from "./messages";

// cos and sin of -2πk/n for k < n/2, per transform size.
const twiddles = new Map<number, [Float64Array, Float64Array]>();

function twiddlesOf(n: number): [Float64Array, Float64Array] {
  let table = twiddles.get(n);
  if (!table) {
    const half = n >> 1;
    table = [
      Float64Array.from({ length: half }, (_, k) => Math.cos((-2 * Math.PI * k) / n)),
      Float64Array.from({ length: half }, (_, k) => Math.sin((-2 * Math.PI * k) / n)),
    ];
    twiddles.set(n, table);
  }
  return table;
}

// In-place complex FFT of a power-of-two length, with bit-reversal reordering.
export function fft(re: Float64Array, im: Float64Array): void {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      const r = re[i];
      re[i] = re[j];
      re[j] = r;
      const m = im[i];
      im[i] = im[j];
      im[j] = m;
    }
  }
  const [cos, sin] = twiddlesOf(n);
  for (let size = 2; size <= n; size <<= 1) {
    const half = size >> 1;
    const stride = n / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < half; k++) {
        const wr = cos[k * stride];
        const wi = sin[k * stride];
        const a = start + k;
        const b = a + half;
        const tr = wr * re[b] - wi * im[b];
        const ti = wr * im[b] + wi * re[b];
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

function hann(size: number): Float64Array {
  return Float64Array.from({ length: size }, (_, t) => 0.5 - 0.5 * Math.cos((2 * Math.PI * t) / (size - 1)));
}

export const spectrogramRows = 192;
const spectrogramSize = 2048;

export function spectrogram(pcm: Float32Array, rate: number): Spectrogram {
  const window = hann(spectrogramSize);
  const hop = Math.max(256, Math.ceil(pcm.length / 4000));
  const cols = Math.max(1, Math.ceil(pcm.length / hop));
  const nyquist = rate / 2;
  const edge = (k: number) => (40 * (nyquist / 40) ** (k / spectrogramRows)) / rate * spectrogramSize;
  const first = new Int32Array(spectrogramRows);
  const end = new Int32Array(spectrogramRows);
  for (let k = 0; k < spectrogramRows; k++) {
    first[k] = Math.min(Math.floor(edge(k)), spectrogramSize / 2 - 1);
    end[k] = Math.min(Math.max(Math.ceil(edge(k + 1)), first[k] + 1), spectrogramSize / 2);
  }
  const data = new Uint8Array(cols * spectrogramRows);
  const re = new Float64Array(spectrogramSize);
  const im = new Float64Array(spectrogramSize);
  for (let c = 0; c < cols; c++) {
    const from = c * hop - spectrogramSize / 2;
    for (let t = 0; t < spectrogramSize; t++) {
      const at = from + t;
      re[t] = at >= 0 && at < pcm.length ? pcm[at] * window[t] : 0;
      im[t] = 0;
    }
    fft(re, im);
    for (let k = 0; k < spectrogramRows; k++) {
      let value = 0;
      for (let bin = first[k]; bin < end[k]; bin++) value = Math.max(value, re[bin] * re[bin] + im[bin] * im[bin]);
      const db = 10 * Math.log10(value / 512 ** 2 + 1e-12);
      data[c * spectrogramRows + k] = Math.min(Math.max(Math.round(((db + 100) / 90) * 255), 0), 255);
    }
  }
  return { cols, rows: spectrogramRows, hop: hop / rate, lo: 40, hi: nyquist, data };
}

const averageSize = 4096;

// The mean power in dB of the 2048 lower bins over up to 64 frames spread through the audio.
export function averageSpectrum(pcm: Float32Array): Float32Array {
  const window = hann(averageSize);
  const frames = Math.min(Math.max(Math.floor(pcm.length / averageSize), 1), 64);
  const step = Math.max(averageSize, Math.floor((pcm.length - averageSize) / frames));
  const sums = new Float64Array(averageSize / 2);
  const re = new Float64Array(averageSize);
  const im = new Float64Array(averageSize);
  for (let f = 0; f < frames; f++) {
    const from = f * step;
    if (from + averageSize > pcm.length) break;
    for (let t = 0; t < averageSize; t++) {
      re[t] = pcm[from + t] * window[t];
      im[t] = 0;
    }
    fft(re, im);
    for (let bin = 0; bin < sums.length; bin++) sums[bin] += re[bin] * re[bin] + im[bin] * im[bin];
  }
  return Float32Array.from(sums, (sum) => 10 * Math.log10(sum / (1024 ** 2 * frames) + 1e-12));
}
