// The meter bridge's geometry and readouts: bar widths and places that grow with the
// column, the dB scale, the colour of a level and the numbers under the bars.
import type { MeterSide } from "../audio/meter_side";
import { formatNumber } from "../texts/text";

export const scaleMarks = [0, -6, -12, -18, -24, -36, -48, -60];
export const floorDb = -60;
export const scaleLeft = 22;

export interface BridgeGeometry {
  unit: number;
  bar: number;
  loudness: number;
  inputX: number;
  outputX: number;
  loudnessX: number;
}

export function bridgeGeometry(width: number): BridgeGeometry {
  const unit = Math.max(1, (width - scaleLeft) / 78);
  return {
    unit,
    bar: Math.round(10 * unit),
    loudness: Math.round(14 * unit),
    inputX: Math.round(scaleLeft + 2 * unit),
    outputX: Math.round(scaleLeft + 16 * unit),
    loudnessX: Math.round(scaleLeft + 34 * unit),
  };
}

// 0 dB at the top, −60 dB and below at the bottom of a bar of `height` px.
export const yOfDb = (db: number, top: number, height: number) => top + (Math.min(0, Math.max(floorDb, db)) / floorDb) * height;

export type LevelColour = "green" | "yellow" | "red";
export const levelColour = (db: number): LevelColour => (db <= -18 ? "green" : db <= -6 ? "yellow" : "red");
export const holdIsHot = (db: number) => db > -1;
export const clipLampMs = 2500;

// One decimal with a true minus; "–" when not finite or at the floor given.
export function readout(value: number, floor = -Infinity, inclusive = false): string {
  if (!Number.isFinite(value) || value < floor || (inclusive && value === floor)) return "–";
  return formatNumber(value, 1);
}

export interface Readouts {
  in: string;
  m: string;
  s: string;
  i: string;
  lra: string;
  tp: string;
}

export function bridgeReadouts(input: MeterSide, output: MeterSide): Readouts {
  return {
    in: readout(input.holdDb, -90),
    m: readout(output.m, -70, true),
    s: readout(output.s, -70, true),
    i: readout(output.i, -70, true),
    lra: readout(output.lra),
    tp: readout(output.maxTp),
  };
}
