// The take editor's drawing rules: the bands of its canvas, the ruler's step, the colour map
// of the spectrum, the frequency axis, the edits' colours and labels, and the dB fields.
import type { Edit } from "../../../bridge/project_records";
import { formatNumber, text } from "../../../texts/text";

export const rulerH = 18;
export const pillH = 16;
export const areaTop = rulerH + pillH;
export const lowHz = 40;

const steps = [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30];

// The first step at least 64 px wide, else a minute.
export function tickStep(pxPerSecond: number): number {
  return steps.find((step) => step * pxPerSecond >= 64) ?? 60;
}

export const tickLabel = (t: number, step: number): string => formatNumber(t, step < 0.1 ? 2 : step < 1 ? 1 : 0);

const stops: [number, [number, number, number]][] = [
  [0, [12, 11, 11]],
  [0.3, [46, 22, 74]],
  [0.55, [140, 42, 86]],
  [0.78, [228, 112, 58]],
  [0.92, [246, 206, 120]],
  [1, [255, 248, 228]],
];

// 256 entries of red, green and blue, interpolated between the stops.
export function colourMap(): Uint8ClampedArray {
  const map = new Uint8ClampedArray(256 * 3);
  for (let i = 0; i < 256; i++) {
    const v = i / 255;
    const upper = stops.findIndex(([at]) => at >= v);
    const [a, ca] = stops[Math.max(0, upper - 1)];
    const [b, cb] = stops[Math.max(upper, 0)];
    const f = b === a ? 0 : (v - a) / (b - a);
    for (let c = 0; c < 3; c++) map[i * 3 + c] = Math.round(ca[c] + (cb[c] - ca[c]) * f);
  }
  return map;
}

// The logarithmic frequency axis from 40 Hz at the bottom to half the sample rate at the top.
export const hzAt = (y: number, top: number, bottom: number, nyquist: number): number =>
  lowHz * (nyquist / lowHz) ** Math.min(Math.max((bottom - y) / Math.max(bottom - top, 1), 0), 1);
export const yAt = (hz: number, top: number, bottom: number, nyquist: number): number =>
  bottom - (Math.log(Math.max(hz, lowHz) / lowHz) / Math.log(nyquist / lowHz)) * (bottom - top);

export const editColours: Record<Edit["op"], string> = {
  gain: "#6aa8f0",
  breath: "#e8a33d",
  mute: "#a6a39d",
  cut: "#e5484d",
  declick: "#46c37b",
  heal: "#a58fd8",
  fadein: "#58c4c4",
  fadeout: "#58c4c4",
};

export const signedDb = (db: number): string => `${db > 0 ? "+" : ""}${formatNumber(db)}`;
export const kHz = (hz: number): string => formatNumber(hz / 1000, 1);

export function pillLabel(edit: Edit): string {
  switch (edit.op) {
    case "gain":
      return text("editor.op.gain", { db: signedDb(edit.db) });
    case "breath":
      return text("editor.op.breath", { db: signedDb(edit.db) });
    case "heal":
      return text("editor.op.heal", { lo: kHz(edit.lo), hi: kHz(edit.hi) });
    default:
      return text(`editor.op.${edit.op}`);
  }
}

// A dB field's text as a whole number in its range; a true minus and a comma are accepted.
// Null when it holds no number.
export function parseDb(input: string, range: readonly [number, number]): number | null {
  const value = Number.parseFloat(input.trim().replaceAll("\u2212", "-").replace(",", ".").replace(/\s*dB$/i, ""));
  if (!Number.isFinite(value)) return null;
  return Math.min(Math.max(Math.round(value), range[0]), range[1]);
}
