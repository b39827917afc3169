// The main window's sound and picture engine: one audio context with its output, the shared
// picture element with its clock, the clip player, the decoded-audio cache and the
// analysis worker, made on first use.
import { api } from "../bridge/api";
import { Channel } from "../bridge/ipc.js";
import { AnalysisClient } from "./analysis_client";
import { AudioOutput } from "./audio_output";
import { ClipPlayer } from "./clip_player";
import { pageClock } from "./clock";
import { ClockMapper } from "./clock_mapper";
import { DecodedCache, wavBuffer } from "./decoded_cache";
import { FilmSound } from "./film_sound";
import { createPictureElement, primeOnLoad, recoverFromErrors, seekPicture } from "./picture";
import { NativeOutput } from "./native_output";
import { NativePlayer } from "./native_player";
import { OutputPlayer } from "./output_player";
import { PictureClock } from "./picture_clock";
import { Follower, followedElement } from "./picture_follower";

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

// The window's one mapping of the audio clock onto the page's, for the input and the output.
export const audioClockMap = new ClockMapper();

const inShell = typeof window !== "undefined" && "__dubdesk" in window;

// The native output, inside the desktop shell; its clock is sampled 8 times at the first open
// and then once a second.
export const nativeOutput: NativeOutput | null = inShell
  ? new NativeOutput({
      open: async (onMessage, route) => {
        await sampleClockOnce();
        return api.outputOpen(route.device, route.pair, new Channel(onMessage)) as Promise<{ epoch: number; rate: number; channels: number; bufferMs: number }>;
      },
      close: (epoch) => api.outputClose(epoch),
      play: (args) => api.outputPlay(args.epoch, args.id, args.from, Number.isFinite(args.until) ? args.until : null, args.clips, args.beeps, args.volume, args.mute, args.groups ?? null) as Promise<{ token: number; host: number }>,
      edit: (args) => api.outputEdit(args.token, args.id, args.add ?? null, args.remove ?? null, args.gains ?? null, args.groups ?? null),
      stop: (token) => api.outputStop(token),
      cue: (id, from, until) => api.outputCue(id, from, until),
      toPerformance: (host) => audioClockMap.toPerformance(host),
      toHost: (perf) => perf + audioClockMap.offset,
      reportError: (error) => console.error(error),
    })
  : null;

const sampleClockOnce = () => audioClockMap.follow(pageClock, () => api.audioClock());

if (nativeOutput) {
  nativeOutput.onTap = (block) => {
    if (audio.ctx) audio.feedOutputMeter(block.left, block.right, block.rate);
  };
}

const everyDisplayFrame = (run: () => void): (() => void) => {
  let id = requestAnimationFrame(function tick() {
    run();
    id = requestAnimationFrame(tick);
  });
  return () => cancelAnimationFrame(id);
};

interface PictureEngine {
  element: HTMLVideoElement;
  clock: PictureClock;
  film: FilmSound;
  player: ClipPlayer;
  // Playback through the native output, inside the desktop shell.
  native: NativePlayer | null;
}

let engine: PictureEngine | null = null;

// Whether the shared picture element plays (its own sound may reach the audio context).
export const picturePlays = (): boolean => engine !== null && !engine.element.paused;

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
  const output = nativeOutput;
  const native = output
    ? new NativePlayer({
        output,
        player: new OutputPlayer({ output, timers: pageClock, silenced: () => audio.silenced }),
        clock,
        element,
        follower: () => new Follower(followedElement(element), output),
        now: () => pageClock.now(),
        everyFrame: everyDisplayFrame,
      })
    : null;
  engine = { element, clock, film, player, native };
  return engine;
}
