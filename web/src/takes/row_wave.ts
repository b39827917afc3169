// A take row's waveform: the 200-per-second peaks reduced to pixel columns, the bars they
// draw and their colours, and the live row's segments merged into one run of peaks.
export const peaksPerSecond = 200;
export const liveMinSeconds = 8;

export const waveColours = { over: "#e5484d", picked: "#c99a3a", plain: "#7d8a99", liveKept: "#ff8080", live: "#7d8a99" } as const;

// Per pixel column the largest peak of those it covers.
export function columnPeaks(peaks: ArrayLike<number>, columns: number): Float32Array {
  const out = new Float32Array(Math.max(0, columns));
  if (peaks.length === 0) return out;
  for (let x = 0; x < out.length; x++) {
    const from = Math.floor((x * peaks.length) / out.length);
    const to = Math.max(from + 1, Math.floor(((x + 1) * peaks.length) / out.length));
    let peak = 0;
    for (let i = from; i < to && i < peaks.length; i++) peak = Math.max(peak, peaks[i]);
    out[x] = peak;
  }
  return out;
}

// Half the bar's height, centred vertically.
export const barHalf = (peak: number, height: number): number => Math.max(0.5, (height / 2) * Math.min(1, Math.sqrt(Math.max(0, peak))));

export const barColour = (peak: number, picked: boolean): string => (peak > 0.985 ? waveColours.over : picked ? waveColours.picked : waveColours.plain);

// The live segments (film times with their peaks) as one run from the first segment's start,
// the later segment winning where they overlap.
export function mergeLive(segs: readonly { at: number; peaks: ArrayLike<number> }[]): Float32Array {
  if (segs.length === 0) return new Float32Array(0);
  const start = Math.min(...segs.map((seg) => seg.at));
  const end = Math.max(...segs.map((seg) => Math.round((seg.at - start) * peaksPerSecond) + seg.peaks.length));
  const out = new Float32Array(Math.max(0, end));
  for (const seg of segs) {
    const offset = Math.round((seg.at - start) * peaksPerSecond);
    for (let i = 0; i < seg.peaks.length; i++) if (offset + i >= 0) out[offset + i] = seg.peaks[i];
  }
  return out;
}
