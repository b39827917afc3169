// The geometry of the equaliser plot: a logarithmic 20 Hz–20 kHz axis across, ±12 dB up and
// down, the spectrum per pixel column, and nodes kept apart.
export const margin = { left: 36, top: 8, right: 10, bottom: 22 };

export interface Plot {
  width: number; // of the whole canvas
  height: number;
}

const inner = (plot: Plot) => ({
  w: Math.max(1, plot.width - margin.left - margin.right),
  h: Math.max(1, plot.height - margin.top - margin.bottom),
});

export const xOf = (plot: Plot, f: number): number => margin.left + (Math.log(f / 20) / Math.log(1000)) * inner(plot).w;
export const freqAt = (plot: Plot, x: number): number => 20 * 1000 ** ((x - margin.left) / inner(plot).w);
export const yOf = (plot: Plot, db: number): number => margin.top + ((12 - db) / 24) * inner(plot).h;
export const dbAt = (plot: Plot, y: number): number => 12 - ((y - margin.top) / inner(plot).h) * 24;

// The spectrum's level per column: bins within a semitone either side of the column's
// frequency, averaged in power when they span 4 bins or more, else read at 8 points
// between neighbouring bins; in dB.
export function spectrumColumns(plot: Plot, spectrumDb: Float32Array, rate: number): Float64Array {
  const { w } = inner(plot);
  const columns = new Float64Array(Math.floor(w));
  const binHz = rate / 2 / spectrumDb.length;
  const power = (bin: number) => 10 ** (spectrumDb[Math.min(Math.max(bin, 0), spectrumDb.length - 1)] / 10);
  for (let k = 0; k < columns.length; k++) {
    const f = freqAt(plot, margin.left + k);
    const lo = (f * 2 ** (-1 / 12)) / binHz;
    const hi = (f * 2 ** (1 / 12)) / binHz;
    let mean = 0;
    if (hi - lo >= 4) {
      let sum = 0;
      let n = 0;
      for (let bin = Math.ceil(lo); bin <= Math.floor(hi); bin++, n++) sum += power(bin);
      mean = n > 0 ? sum / n : 0;
    } else {
      for (let i = 0; i < 8; i++) {
        const at = lo + ((hi - lo) * i) / 7;
        const base = Math.floor(at);
        const t = at - base;
        mean += (power(base) * (1 - t) + power(base + 1) * t) / 8;
      }
    }
    columns[k] = 10 * Math.log10(mean + 1e-12);
  }
  return columns;
}

// Four passes push apart, sideways, any two nodes closer than 16 px both ways, each by half
// the missing distance rounded up.
export function spreadNodes(points: { x: number; y: number }[]): { x: number; y: number }[] {
  const out = points.map((point) => ({ ...point }));
  for (let pass = 0; pass < 4; pass++) {
    for (let i = 0; i < out.length; i++) {
      for (let j = i + 1; j < out.length; j++) {
        const dx = out[j].x - out[i].x;
        if (Math.abs(dx) >= 16 || Math.abs(out[j].y - out[i].y) >= 16) continue;
        const push = Math.ceil((16 - Math.abs(dx)) / 2);
        const dir = dx >= 0 ? 1 : -1;
        out[i].x -= dir * push;
        out[j].x += dir * push;
      }
    }
  }
  return out;
}

// Grid lines: 2–9 × each decade within the axis, and the labelled frequencies.
export function gridFrequencies(): { f: number; strong: boolean }[] {
  const lines: { f: number; strong: boolean }[] = [];
  for (const decade of [10, 100, 1000, 10000]) {
    for (let m = 1; m <= 9; m++) {
      const f = m * decade;
      if (f >= 20 && f <= 20000) lines.push({ f, strong: m === 1 });
    }
  }
  return lines;
}

export const labelFrequencies = [50, 100, 200, 500, 1000, 2000, 5000, 10000];
