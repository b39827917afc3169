// Clip gain and fades of a mix clip, and level envelopes of a lane: how their values map to
// heights and how drags change them.
import type { ClipShape, Point } from "./types";

export const GAIN_MIN = -30;
export const GAIN_MAX = 12;
export const ENV_MIN = -48;
export const ENV_MAX = 12;

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);
const stepTo = (v: number, step: number) => Math.round(v / step) * step;

// The gain line's y inside a clip of the given top and height.
export const gainY = (db: number, top: number, height: number) => top + (1 - (db - GAIN_MIN) / (GAIN_MAX - GAIN_MIN)) * height;

// A gain drag: the vertical distance over (height − 6) is 42 dB, a tenth of that with Shift.
export function dragGain(startDb: number, dy: number, laneHeight: number, fine: boolean): number {
  const change = (-dy / Math.max(1, laneHeight - 6)) * (GAIN_MAX - GAIN_MIN) * (fine ? 0.1 : 1);
  return clamp(stepTo(startDb + change, 0.5), GAIN_MIN, GAIN_MAX);
}

// A fade drag: the fade in seconds (whole milliseconds), at most the clip less the other fade.
export function dragFade(shape: ClipShape, which: "fadeIn" | "fadeOut", seconds: number, clipDur: number): number {
  const other = which === "fadeIn" ? shape.fadeOut : shape.fadeIn;
  return clamp(Math.round(seconds * 1000) / 1000, 0, Math.max(0, clipDur - other));
}

export const envY = (db: number, top: number, height: number) => top + (1 - (db - ENV_MIN) / (ENV_MAX - ENV_MIN)) * height;
export const envDb = (y: number, top: number, height: number) => ENV_MIN + (1 - (y - top) / Math.max(1, height)) * (ENV_MAX - ENV_MIN);

// The envelope's level at a time: linear between points, flat beyond the ends, 0 dB without.
export function envAt(points: readonly Point[], t: number): number {
  if (points.length === 0) return 0;
  if (t <= points[0][0]) return points[0][1];
  for (let i = 1; i < points.length; i++) {
    const [t1, v1] = points[i];
    if (t <= t1) {
      const [t0, v0] = points[i - 1];
      return t1 === t0 ? v1 : v0 + ((v1 - v0) * (t - t0)) / (t1 - t0);
    }
  }
  return points[points.length - 1][1];
}

// A point moved between its neighbours (1 ms apart), its level in 0.5 dB steps (0.1 fine).
export function movePoint(points: readonly Point[], index: number, t: number, db: number, fine: boolean): Point[] {
  const lo = index > 0 ? points[index - 1][0] + 0.001 : 0;
  const hi = index < points.length - 1 ? points[index + 1][0] - 0.001 : Infinity;
  const moved: Point = [clamp(t, lo, Math.max(lo, hi)), clamp(stepTo(db, fine ? 0.1 : 0.5), ENV_MIN, ENV_MAX)];
  return points.map((point, i) => (i === index ? moved : point));
}

// Pressing on the line adds a point with the line's level there (to 0.1 dB).
export function insertPoint(points: readonly Point[], t: number): { points: Point[]; index: number } {
  const db = Math.round(envAt(points, t) * 10) / 10;
  const index = points.findIndex((point) => point[0] > t);
  const at = index < 0 ? points.length : index;
  return { points: [...points.slice(0, at), [t, db], ...points.slice(at)], index: at };
}

export const removePoint = (points: readonly Point[], index: number): Point[] => points.filter((_, i) => i !== index);
