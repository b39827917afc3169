// Everything playback reaches outside itself: the window's state, the settings and the open
// project with its store's operations, the sound output, the decoded-audio cache, the
// picture engine, and the recording machine's idle status line and a scene's pre-roll. The
// window's composition root wires the real ones; tests wire stand-ins.
import type { AudioOutput } from "../audio/audio_output";
import type { DecodedCache } from "../audio/decoded_cache";
import type { pictureEngine } from "../audio/engine";
import type { appState, setStatus, takeBusy } from "../state/app_state";
import type { prefs } from "../state/prefs";
import type { markDirty, onProjectClose, pushUndo, refreshMediaLists, store } from "../state/project/project_store";

export interface PlaybackServices {
  // Read and set in place.
  app: typeof appState;
  prefs: typeof prefs;
  store: typeof store;
  setStatus: typeof setStatus;
  takeBusy: typeof takeBusy;
  markDirty: typeof markDirty;
  pushUndo: typeof pushUndo;
  refreshMediaLists: typeof refreshMediaLists;
  onProjectClose: typeof onProjectClose;
  // The roles whose lines the navigation steps through; none: every line.
  roleFilter(): readonly string[];
  audio: Pick<AudioOutput, "silenced" | "ensureContext" | "context" | "outputBus">;
  decoded: Pick<DecodedCache, "decoded" | "forgetDecoded">;
  picture: typeof pictureEngine;
  // Seeks the picture to film time t (waiting for its metadata).
  seekPicture(t: number): Promise<void>;
  idleStatus(): void;
  prerollSeconds(): number;
}

let wired: PlaybackServices | null = null;
const closeHooks: (() => void)[] = [];

// What playback forgets when its project closes; each runs from the store's close once
// services are wired.
export const whenProjectCloses = (hook: () => void): void => void closeHooks.push(hook);

// Null takes the services away again.
export function wirePlayback(services: PlaybackServices | null): void {
  wired = services;
  services?.onProjectClose(() => {
    if (wired === services) for (const hook of closeHooks) hook();
  });
}

export function playbackServices(): PlaybackServices {
  if (!wired) throw new Error("playback has no services wired");
  return wired;
}
