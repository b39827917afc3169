// Volume envelopes: the timeline's points (seconds, dB) as the mix document's knots
// (samples at 48000 Hz, dB), and the level a lane gives at a position.
import type { Knot } from "./mix_records";

export const mixRate = 48000;
// The desk keeps fewer knots per lane than the native side allows in a whole mix (65536).
export const maxLaneKnots = 4096;

export const toSamples = (seconds: number): number => Math.sign(seconds) * Math.round(Math.abs(seconds) * mixRate);
const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

// Of equal positions the last pair wins; positions past the film land at its end.
export function knotsOfPoints(points: readonly (readonly [number, number])[], filmSamples: number): Knot[] {
  const byPosition = new Map<number, number>();
  for (const [seconds, db] of points) {
    if (!Number.isFinite(seconds) || !Number.isFinite(db)) continue;
    const at = clamp(toSamples(seconds), 0, Math.max(0, filmSamples));
    byPosition.delete(at);
    byPosition.set(at, Math.round(clamp(db, -60, 24) * 10) / 10);
  }
  return [...byPosition].sort((a, b) => a[0] - b[0]).slice(0, maxLaneKnots);
}

export const pointsOfKnots = (knots: readonly Knot[] | undefined): [number, number][] =>
  (knots ?? []).map(([at, db]) => [at / mixRate, db]);

// Linear in dB between knots, flat before the first and after the last; 0 dB without knots.
export function levelAt(knots: readonly Knot[] | undefined, position: number): number {
  if (!knots || knots.length === 0) return 0;
  let low = 0;
  let high = knots.length - 1;
  if (position < knots[0][0]) return knots[0][1];
  // The last knot at or before the position.
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (knots[middle][0] <= position) low = middle;
    else high = middle - 1;
  }
  const [at, db] = knots[low];
  const next = knots[low + 1];
  if (!next || next[0] === at) return db;
  return db + ((next[1] - db) * (position - at)) / (next[0] - at);
}
