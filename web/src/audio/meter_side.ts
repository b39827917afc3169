// The meter shown for one side (input or output), updated in place from each reading so
// that drawing code can read it every display frame without allocating.
import type { MeterReading } from "./messages";

export interface MeterSide {
  m: number;
  s: number;
  i: number;
  lra: number;
  peakDb: number;
  rmsDb: number;
  holdDb: number;
  holdT: number;
  maxTp: number;
  clipT: number;
}

const peakFallDb = 2.4;
const holdMs = 1500;
const clipPeak = 0.989;

export function newMeterSide(): MeterSide {
  return {
    m: -Infinity,
    s: -Infinity,
    i: -Infinity,
    lra: 0,
    peakDb: -Infinity,
    rmsDb: -Infinity,
    holdDb: -Infinity,
    holdT: -Infinity,
    maxTp: -Infinity,
    clipT: -Infinity,
  };
}

const db = (linear: number) => 20 * Math.log10(linear);

export function applyReading(side: MeterSide, reading: MeterReading, now: number): void {
  side.m = reading.m;
  side.s = reading.s;
  side.i = reading.i;
  side.lra = reading.lra;
  const p = db(reading.peak);
  side.peakDb = Math.max(p, side.peakDb - peakFallDb);
  side.rmsDb = db(reading.rms);
  if (p > side.holdDb || now - side.holdT > holdMs) {
    side.holdDb = p;
    side.holdT = now;
  }
  side.maxTp = db(reading.maxTp);
  if (reading.peak >= clipPeak) side.clipT = now;
}

// What a reset shows at once, before the worklet's first new reading.
export function resetSide(side: MeterSide): void {
  side.i = -Infinity;
  side.lra = 0;
  side.maxTp = -Infinity;
}
