// Waveforms at any zoom: peak values (200 per second) reduced per pixel column through a
// pyramid of halving maxima, so that a column never reads more than a few values.
export const PEAKS_PER_SECOND = 200;

export class PeakPyramid {
  readonly levels: Float32Array[];

  constructor(values: ArrayLike<number>) {
    const base = Float32Array.from(values, (v) => Math.abs(v));
    this.levels = [base];
    let level = base;
    while (level.length > 1) {
      const next = new Float32Array(Math.ceil(level.length / 2));
      for (let i = 0; i < next.length; i++) next[i] = Math.max(level[2 * i], level[2 * i + 1] ?? 0);
      this.levels.push(next);
      level = next;
    }
  }

  get length(): number {
    return this.levels[0].length;
  }

  // The exact peak of the values [from, to) (indices at 200 per second), read from whole
  // blocks of the coarser levels; a span inside one value reads that value.
  peak(from: number, to: number): number {
    let lo = Math.max(0, Math.floor(from));
    let hi = Math.min(this.length, Math.ceil(to));
    if (hi <= lo) return lo < this.length ? this.levels[0][lo] : 0;
    let best = 0;
    for (let level = 0; lo < hi; level++) {
      const values = this.levels[level];
      if (lo & 1) best = Math.max(best, values[lo++]);
      if (hi & 1) best = Math.max(best, values[--hi]);
      lo >>= 1;
      hi >>= 1;
    }
    return best;
  }

  // One peak per pixel column starting at time t0, each column `secondsPerPx` long.
  columns(t0: number, secondsPerPx: number, count: number, perSecond = PEAKS_PER_SECOND): Float32Array {
    const out = new Float32Array(count);
    for (let c = 0; c < count; c++) {
      const from = (t0 + c * secondsPerPx) * perSecond;
      out[c] = this.peak(from, from + secondsPerPx * perSecond);
    }
    return out;
  }
}

// A column's bar: sqrt(peak) of half the lane height less 2 px.
export const barHeight = (peak: number, h: number) => Math.sqrt(Math.min(1, peak)) * (h / 2 - 2);
