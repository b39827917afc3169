// A take's quality check judged against the user's thresholds, and its times as shown.
import type { TakeQc } from "../bridge/project_records";
import { formatNumber } from "../texts/text";
import { takesServices as services } from "./services";

export type { TakeQc };

export const qcVersion = 3;

// Only a result of the current version counts; anything else is checked again.
export const validQc = (qc: unknown): qc is TakeQc => typeof qc === "object" && qc !== null && (qc as TakeQc).v === qcVersion;

export interface QcThresholds {
  floor: number;
  snr: number;
}

export const qcThresholds = (): QcThresholds => services().qcLimits();

export function setQcThreshold(which: "qcFloor" | "qcSnr", value: number): void {
  const { prefs, savePrefs } = services();
  prefs[which] = value;
  const limits = qcThresholds();
  prefs[which] = which === "qcFloor" ? limits.floor : limits.snr;
  savePrefs();
}

export function resetQcThresholds(): void {
  const { prefs, savePrefs, qcRanges } = services();
  prefs.qcFloor = qcRanges.floor.standard;
  prefs.qcSnr = qcRanges.snr.standard;
  savePrefs();
}

export interface QcVerdict {
  clip: boolean;
  noise: boolean;
  plosives: number;
  // A voice stood above the room noise; without one the take has nothing to be clean of.
  voice: boolean;
  clean: boolean;
}

export function qcVerdict(qc: TakeQc, limits: QcThresholds = qcThresholds()): QcVerdict {
  const clip = qc.clipped > 0;
  const noise = (typeof qc.floor === "number" && qc.floor > limits.floor) || (typeof qc.snr === "number" && qc.snr < limits.snr);
  const plosives = qc.plosives.length;
  const voice = typeof qc.snr === "number";
  return { clip, noise, plosives, voice, clean: voice && !clip && !noise && plosives === 0 };
}

// Minutes and seconds to a tenth: 65.04 s shows as 01:05.0.
export function qcTime(seconds: number): string {
  const tenths = Math.round(Math.max(0, seconds) * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths - minutes * 600) / 10;
  return `${String(minutes).padStart(2, "0")}:${formatNumber(rest, 1).padStart(4, "0")}`;
}
