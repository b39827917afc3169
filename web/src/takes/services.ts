// Everything the take list, its checks and the take editor reach outside themselves: the
// window's state, the settings and the open project with its store's operations, the
// decoded-audio cache and the analysis worker's spectrogram. The composition root wires
// the real ones; tests wire stand-ins.
import type { DecodedCache } from "../audio/decoded_cache";
import type { Spectrogram } from "../audio/messages";
import type { appState, setStatus, takeBusy } from "../state/app_state";
import type { prefs, savePrefs } from "../state/prefs";
import type { flush, markDirty, onProjectClose, store } from "../state/project/project_store";
import type { qcLimits } from "../state/qc_limits";

export interface TakesServices {
  // Read and set in place.
  app: typeof appState;
  prefs: typeof prefs;
  store: typeof store;
  savePrefs: typeof savePrefs;
  setStatus: typeof setStatus;
  takeBusy: typeof takeBusy;
  markDirty: typeof markDirty;
  flush: typeof flush;
  onProjectClose: typeof onProjectClose;
  qcLimits: typeof qcLimits;
  decoded: Pick<DecodedCache, "decoded">;
  spectrogram(samples: Float32Array, rate: number): Promise<Spectrogram>;
}

let wired: TakesServices | null = null;
const closeHooks: (() => void)[] = [];

// What the take tools forget when their project closes.
export const whenProjectCloses = (hook: () => void): void => void closeHooks.push(hook);

// Null takes the services away again.
export function wireTakes(services: TakesServices | null): void {
  wired = services;
  services?.onProjectClose(() => {
    if (wired === services) for (const hook of closeHooks) hook();
  });
}

export function takesServices(): TakesServices {
  if (!wired) throw new Error("the take tools have no services wired");
  return wired;
}
