// What take saving needs from the rest of the window: the analysis worker, the capture
// engine's latency, the take player and the comp's passes. The window's composition root
// wires the real ones; tests wire fakes.
import type { TakeAnalysis } from "../audio/messages";

export interface SavingServices {
  analyse(pcm: Float32Array, rate: number): Promise<TakeAnalysis>;
  leak(pcm: Float32Array, guide: Float32Array, slack: number): Promise<number>;
  inputLatencyMs(): number;
  playTake(file: string, withPicture: boolean): Promise<void>;
  // Brings the passes of a comp back from the trash.
  restoreParts(file: string): Promise<void>;
}

let wired: SavingServices | null = null;

// Null takes the services away again.
export function wireSaving(services: SavingServices | null): void {
  wired = services;
}

export function savingServices(): SavingServices {
  if (!wired) throw new Error("take saving has no services wired");
  return wired;
}
