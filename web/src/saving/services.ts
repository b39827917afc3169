// What take saving needs from the rest of the window: the analysis worker, the capture
// engine's latency, the take player and the comp's passes. Tests put fakes in their place.
import type { TakeAnalysis } from "../audio/messages";
import { analysis } from "../audio/engine";
import { playTake } from "../playback/playback";
import { restoreParts } from "../playback/take_actions";
import { capture } from "../record/input";

export interface SavingServices {
  analyse(pcm: Float32Array, rate: number): Promise<TakeAnalysis>;
  leak(pcm: Float32Array, guide: Float32Array, slack: number): Promise<number>;
  inputLatencyMs(): number;
  playTake(file: string, withPicture: boolean): Promise<void>;
  // Brings the passes of a comp back from the trash.
  restoreParts(file: string): Promise<void>;
}

export const savingServices: SavingServices = {
  analyse: (pcm, rate) => analysis.analyse(pcm, rate),
  leak: (pcm, guide, slack) => analysis.leak(pcm, guide, slack),
  inputLatencyMs: () => capture.inputLatencyMs(),
  playTake: (file, withPicture) => playTake(file, withPicture),
  restoreParts: (file) => restoreParts(file),
};
