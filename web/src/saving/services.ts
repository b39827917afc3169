// What take saving needs from the rest of the window: the window's state, the settings and
// the open project with its store's operations, the analysis worker, the capture engine's
// latency, the take player and the comp's passes. The window's composition root wires the
// real ones; tests wire fakes.
import type { TakeAnalysis } from "../audio/messages";
import type { appState, setStatus, showBanner } from "../state/app_state";
import type { prefs } from "../state/prefs";
import type { flush, markDirty, refreshMediaLists, store } from "../state/project/project_store";

export interface SavingServices {
  // Read and set in place.
  app: typeof appState;
  prefs: typeof prefs;
  store: typeof store;
  setStatus: typeof setStatus;
  showBanner: typeof showBanner;
  markDirty: typeof markDirty;
  flush: typeof flush;
  refreshMediaLists: typeof refreshMediaLists;
  analyse(pcm: Float32Array, rate: number): Promise<TakeAnalysis>;
  leak(pcm: Float32Array, guide: Float32Array, slack: number): Promise<number>;
  inputLatencyMs(): number;
  playTake(file: string, withPicture: boolean): Promise<void>;
  // Brings the passes of a comp back from the trash.
  restoreParts(file: string): Promise<void>;
  // Queues a free take for the recognition to write its text into its line.
  queueFill(file: string): void;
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
