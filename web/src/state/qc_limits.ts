// The take-check thresholds as every reader uses them: a stored value that is not a finite
// number reads as the default, any other is rounded and clamped to its range.
import { prefs } from "./prefs";

export const qcFloorRange = { min: -75, max: -35, standard: -55 } as const;
export const qcSnrRange = { min: 15, max: 50, standard: 30 } as const;

type Range = { min: number; max: number; standard: number };

export function clampLimit(value: unknown, range: Range): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return range.standard;
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

export const qcLimits = () => ({ floor: clampLimit(prefs.qcFloor, qcFloorRange), snr: clampLimit(prefs.qcSnr, qcSnrRange) });
