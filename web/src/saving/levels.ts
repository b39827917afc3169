// Level measures of take saving: dBFS with a floor, rounding, and the Goertzel level of one
// frequency over a stretch of samples.

export const round = (value: number, decimals: number): number => {
  const scale = 10 ** decimals;
  return Math.round(value * scale) / scale;
};

// dBFS of a linear value; silence reads as -400 dB, the lowest level a take may carry.
export const dbfs = (value: number): number => 20 * Math.log10(Math.max(value, 1e-20));

const shortestGoertzel = 64;

// The level in dB of `frequency` over `length` samples from `start` (rounded, clamped to
// the capture); fewer than 64 samples give -Infinity.
export function goertzelLevel(pcm: Float32Array, rate: number, frequency: number, start: number, length: number): number {
  const from = Math.max(0, Math.round(start));
  const count = Math.min(Math.round(length), pcm.length - from);
  if (count < shortestGoertzel) return -Infinity;
  const c = 2 * Math.cos((2 * Math.PI * frequency) / rate);
  let s1 = 0;
  let s2 = 0;
  for (let i = from; i < from + count; i++) {
    const s = pcm[i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 20 * Math.log10((2 * Math.sqrt(Math.max(power, 0))) / count);
}
