// The disguise: one amount that moves pitch and timbre together, and the amount a record's
// pitch and timbre stand at when they lie on that line.
import type { Recipe } from "./recipe";

export type Direction = "down" | "up";

// amount → pitch and timbre magnitude in semitones.
const table: [number, number, number][] = [
  [0, 0, 0],
  [35, 1.5, 1],
  [70, 3, 2.5],
  [100, 4, 3.5],
];

const round2 = (v: number) => {
  const r = Math.round(v * 100) / 100;
  return r === 0 ? 0 : r;
};

export function disguise(amount: number, direction: Direction): { pitch: number; formant: number } {
  const m = Math.min(Math.max(amount, 0), 100);
  const k = Math.max(1, table.findIndex(([a]) => a >= m));
  const [a0, p0, f0] = table[k - 1];
  const [a1, p1, f1] = table[k];
  const t = (m - a0) / (a1 - a0);
  const sign = direction === "down" ? -1 : 1;
  return { pitch: round2(sign * (p0 + t * (p1 - p0))), formant: round2(sign * (f0 + t * (f1 - f0))) };
}

export function disguisePosition(record: Pick<Recipe, "pitch" | "formant">): { amount: number; direction: Direction } | null {
  const direction: Direction = record.pitch > 0 || (record.pitch === 0 && record.formant > 0) ? "up" : "down";
  const n = Math.abs(record.pitch);
  const found = table.findIndex(([, p]) => p >= n - 1e-9);
  if (found < 0) return null;
  const k = Math.max(1, found);
  const [a0, p0] = table[k - 1];
  const [a1, p1] = table[k];
  const amount = a0 + ((n - p0) / (p1 - p0)) * (a1 - a0);
  const back = disguise(amount, direction);
  if (Math.abs(back.pitch - record.pitch) > 0.02 || Math.abs(back.formant - record.formant) > 0.02) return null;
  return { amount: Math.round(amount), direction };
}
