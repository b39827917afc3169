// The main window's sound and picture engine: one audio context with its output, the shared
// picture element with its clock, the clip player, the decoded-audio cache and the
// analysis worker, made on first use.
import { AnalysisClient } from "./analysis_client";
import { AudioOutput } from "./audio_output";
import { ClipPlayer } from "./clip_player";
import { pageClock } from "./clock";
import { DecodedCache, wavBuffer } from "./decoded_cache";
import { FilmSound } from "./film_sound";
import { createPictureElement, primeOnLoad, recoverFromErrors, seekPicture } from "./picture";
import { PictureClock } from "./picture_clock";

export const audio = new AudioOutput({
  clock: pageClock,
  createContext: () => new AudioContext({ latencyHint: "interactive" }),
  createWorklet: (context, name, options) => new AudioWorkletNode(context, name, options),
  canSetSink: () => typeof (AudioContext.prototype as { setSinkId?: unknown }).setSinkId === "function",
  worklets: { tap: "/tap-worklet.js", meter: "/meter-worklet.js" },
});

export const analysis = new AnalysisClient(
  () => new Worker("/analysis-worker.js", { type: "module" }),
);

export const decodedAudio = new DecodedCache({
  ensureContext: () => audio.ensureContext(),
  analyse: (samples, rate) => analysis.analyse(samples, rate),
  fetch: (url) => fetch(url),
  decode: wavBuffer,
});

interface PictureEngine {
  element: HTMLVideoElement;
  clock: PictureClock;
  film: FilmSound;
  player: ClipPlayer;
}

let engine: PictureEngine | null = null;

// The shared picture element, its clock, the film's sound and the clip player.
export function pictureEngine(): PictureEngine {
  if (engine) return engine;
  const element = createPictureElement(document);
  recoverFromErrors(element, pageClock);
  primeOnLoad(element);
  const clock = new PictureClock(element, pageClock, () => document.visibilityState === "hidden");
  const film = new FilmSound(audio, element);
  const player = new ClipPlayer({
    audio,
    picture: element,
    clock,
    film,
    timers: pageClock,
    seek: (t) => seekPicture(element, t, pageClock),
  });
  engine = { element, clock, film, player };
  return engine;
}
