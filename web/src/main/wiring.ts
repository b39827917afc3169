// The main window's composition root: the one module that makes the services objects of
// the recording pass, playback and take saving (and the hosts of the input selection and the
// room tone) from the real engines and the stores, and hands each its own.
import { watch } from "vue";
import { stopSource } from "../audio/audio_output";
import { pageClock } from "../audio/clock";
import { analysis, audio, decodedAudio, nativeOutput, pictureEngine, picturePlays } from "../audio/engine";
import { seekPicture } from "../audio/picture";
import { api } from "../bridge/api";
import { everyFrame } from "../components/frame_loop";
import { boothPass, boothState } from "../booth/booth_link";
import { applyCueVisual, cueVisual } from "../monitor/cue_visual";
import { recordScreen } from "../monitor/record_screen";
import { bedClips, filmSoundOnClock, filmSoundReplaced } from "../playback/film_bed";
import { currentTake } from "../playback/navigation";
import { cuePicture, nowPosition, onStopPlayback, playTake, stopPlayback } from "../playback/playback";
import { wirePlayback } from "../playback/services";
import { restoreParts } from "../playback/take_actions";
import { guideClips } from "../playback/timeline_clips";
import { InputSelection } from "../record/input_selection";
import { idleStatus, installRecording, livePass, outputLost, wirePasses } from "../record/pass_control";
import { routeOf } from "../ready/outputs";
import { ReadyCheck } from "../ready/ready_check";
import type { PassOutput, PassPicture, PassServices } from "../record/pass_services";
import { recordRoomTone } from "../record/room_tone";
import { closeJournal, journalSink, openJournals } from "../saving/journal";
import { measureTake } from "../saving/measure_take";
import { memoryFullMb } from "../saving/memory_limit";
import { saveComp, saveRun, saveTake } from "../saving/save_take";
import { wireSaving } from "../saving/services";
import { splitRun } from "../saving/split_run";
import { removeLine } from "../state/project/line_ops";
import { addLine, flush, markDirty, pushUndo, refreshMediaLists, setWindow, store } from "../state/project/project_store";
import { roleFilter } from "../state/project/role_filter";
import { errorText, isCancelled } from "../bridge/errors";
import { studioUrl } from "../bridge/studio_url";
import { refreshTimelineClips } from "../playback/timeline_clips";
import type { AbOutput } from "../sound/ab_compare";
import { nativeAbOutput } from "../sound/ab_output";
import { registerSoundKeys } from "../sound/sound_keys";
import { SoundSession } from "../sound/sound_session";
import { appState, scopeStatus, setStatus } from "../state/app_state";
import { qcFloorRange, qcLimits, qcSnrRange } from "../state/qc_limits";
import { wireTakes } from "../takes/services";
import { sendUsage } from "../telemetry/telemetry_prefs";
import { text } from "../texts/text";
import { library } from "../views/library/library_state";
import { installProofs, queueFill } from "../views/record/proof/proof_state";
import { capture } from "./input";
import { mixView } from "../mix/mix_view";
import { installMixDesk, makeMixDesk } from "./mix_wiring";
import { countIn, windowState } from "./window_state";

export const input = new InputSelection(capture, windowState);

export const roomTone = (project: string) =>
  recordRoomTone(
    {
      ...windowState,
      capture,
      selection: input,
      ensureContext: () => audio.ensureContext(),
      stopPlayback,
      save: (id, wav) => api.saveRoomTone(id, wav),
      saved: (id, value) => {
        if (store.project?.id === id) store.project.roomTone = value;
      },
    },
    project,
  );

// The ready card and the sound settings: the test, the output choice, who records.
export const ready = new ReadyCheck({
  ...windowState,
  capture,
  selection: input,
  output: nativeOutput,
  now: () => pageClock.now(),
  wait: (ms) => new Promise((resolve) => pageClock.setTimeout(resolve, ms)),
  listOutputs: () => api.audioOutputs(),
  ensureContext: () => audio.ensureContext(),
  setUserLatency: (ms) => (audio.userLatencyMs = ms),
  silence: (reason) => (audio.silenced = reason),
  stopPlayback,
  pausePicture: () => pictureEngine().element.pause(),
  passOutputLost: outputLost,
  openPanel: () => (windowState.app.panel = "input"),
});

// The comparison plays through the native output of the desktop shell; a page outside it
// has none.
const abOutput: AbOutput = nativeOutput
  ? nativeAbOutput({ output: nativeOutput, project: () => store.project?.id ?? null, silenced: () => audio.silenced, now: () => pageClock.now() })
  : {
      start: async () => {
        throw new Error(text("preview.appOnly"));
      },
      gains: () => {},
      stop: () => {},
      position: () => null,
    };

const libraryFolder = () => {
  const place = library.snapshot?.library;
  return place && place.path !== null && !place.problem ? place.path : null;
};

export const sound: SoundSession = new SoundSession({
  stores: windowState,
  ab: {
    render: ({ id, take, fx, generation }) => api.preview(id, take, fx, generation ?? null),
    flush: (id) => flush(id),
    load: async (id, path, version) => {
      const decoded = await decodedAudio.decoded(id, studioUrl(id, path, version));
      return { path, samples: decoded.buf.getChannelData(0), rate: decoded.buf.sampleRate };
    },
    output: abOutput,
    clock: pageClock,
    wallMs: () => Date.now(),
    cancelled: isCancelled,
    errorText,
    blocked: () => sound.blocked(),
  },
  presets: {
    load: () => api.userPresets(),
    save: (list) => api.saveUserPresets(list),
    folder: libraryFolder,
    failed: (kind, failure) =>
      setStatus("err", () => text(kind === "read" ? "presets.readFailed" : "presets.saveFailed", { reason: errorText(failure) })),
  },
  process: {
    flush: (id) => flush(id),
    process: (id, fx) => api.process(id, fx),
    forgetProcessed: (id) => decodedAudio.forgetDecodedWhere((url) => url.startsWith(studioUrl(id, "processed/"))),
    refresh: async () => {
      await refreshMediaLists();
      refreshTimelineClips();
    },
    errorText,
    // The session log is best effort: a line it refuses is no fault of the user's.
    note: (line) => void api.telemetryNote(line).catch(() => {}),
  },
  stopOtherPlayback: () => stopPlayback(),
  usage: (event, fields) => sendUsage(event, fields),
  status: (kind, message) => setStatus(kind, message),
});

export const mixDesk = makeMixDesk(sound);

function picturePart(): PassPicture {
  const { element, film } = pictureEngine();
  return {
    get duration() {
      return Number.isFinite(element.duration) ? element.duration : 0;
    },
    get ended() {
      return element.ended;
    },
    prepare(volume, replaced) {
      element.volume = Math.min(Math.max(volume, 0), 1);
      element.muted = film.viaBus || replaced;
      film.setHush(replaced);
    },
    hushOff: () => film.setHush(false),
    seek: (t) => seekPicture(element, t, pageClock),
    play: () => element.play(),
    pause: () => element.pause(),
  };
}

function realPassServices(): PassServices {
  const engine = pictureEngine();
  const picture = picturePart();
  const native = engine.native;
  const output: PassOutput | null = native && {
    play: ({ picture: steered, ...options }) => native.play({ ...options, voicesOnly: false, steer: steered }),
    stop: () => native.stop(),
    filmAtHost: (host) => nativeOutput?.filmAtHost(host) ?? null,
    cue: (id, from, until) => {
      void nativeOutput?.ensureOpen().catch(() => {});
      // The cue holds the film's own sound; the stems' blend is decoded for its play.
      if (!filmSoundReplaced()) nativeOutput?.cue(id, from, until);
    },
  };
  return {
    ...windowState,
    countIn,
    clock: pageClock,
    everyFrame,
    newId: () => crypto.randomUUID(),
    audio: {
      silenced: () => audio.silenced,
      hasContext: () => audio.ctx !== null,
      ensureContext: async () => void (await audio.ensureContext()),
      beep(perf, frequency, seconds, level) {
        const beep = audio.beep(perf, frequency, seconds, level);
        return beep && { at: perf, stop: () => stopSource(beep.o) };
      },
      buffer(samples, rate) {
        const buffer = new AudioBuffer({ length: Math.max(1, samples.length), sampleRate: rate, numberOfChannels: 1 });
        buffer.copyToChannel(samples as Float32Array<ArrayBuffer>, 0);
        return buffer;
      },
    },
    capture: {
      isOpen: () => capture.info !== null,
      rate: () => capture.info?.rate ?? 48000,
      openRemembered: async () => {
        await input.openRemembered();
        return capture.info !== null;
      },
      start: (owner, sink) => capture.startCapture(owner, sink, false),
      stop: (owner) => capture.stopCapture(owner),
      reach: (owner) => capture.reach(owner),
      frames: (owner) => capture.capturedFrames(owner),
      peak: (owner) => capture.capturePeak(owner),
      livePeaks: (owner) => capture.livePeaks(owner),
    },
    get picture() {
      return store.project?.picture ? picture : null;
    },
    filmClock: engine.clock,
    output,
    partners: {
      play: (options) => engine.player.play({ ...options, voicesOnly: true }),
      stop: () => engine.player.stop(),
      playingOffset: () => engine.player.playingOffset(),
    },
    lines: {
      flushSaves: () => flush(store.project?.id),
      addFreeLine: (frame) => (store.project && frame < store.project.frames ? addLine(frame) : null),
      dropLine: (id) => void removeLine(id),
      refitLine: setWindow,
      toggleShort(id) {
        const project = store.project;
        if (!project) return;
        pushUndo("short", [`line:${id}`]);
        const state = (project.state.lines[id] ??= {});
        if (state.short) delete state.short;
        else state.short = true;
        markDirty(project, "state");
      },
    },
    screen: {
      setClass(kind) {
        const root = recordScreen.value?.screenRec;
        root?.classList.toggle("rec", kind === "rec");
        root?.classList.toggle("rehearse", kind === "rehearse");
      },
      setTag(tag) {
        const els = recordScreen.value;
        if (els) els.takeNum.textContent = tag;
      },
      showCue(timing, t) {
        const els = recordScreen.value;
        if (els) applyCueVisual(els, timing ? cueVisual(timing, t, engine.element.paused) : null);
      },
    },
    playback: {
      stop: stopPlayback,
      position: nowPosition,
      playTake,
      currentTake,
      guideClips,
      filmSoundOnClock,
      filmSoundClips: bedClips,
      cueLine: cuePicture,
    },
    saving: {
      memoryFullMb,
      journalSink: (head, place) => journalSink(head, place),
      closeJournal,
      journalOpen: (id) => openJournals.has(id),
      measureTake,
      splitRun,
      saveTake,
      saveRun,
      saveComp,
    },
  };
}

const audioRestMs = 5000;

// Before any of the window's components runs: the passes' services are made at the first
// pass, when the picture engine is wanted anyway.
export function wireStudio(): void {
  wireSaving({
    ...windowState,
    analyse: (pcm, rate) => analysis.analyse(pcm, rate),
    leak: (pcm, guide, slack) => analysis.leak(pcm, guide, slack),
    inputLatencyMs: () => capture.inputLatencyMs(),
    playTake: (file, withPicture) => playTake(file, withPicture),
    restoreParts: (file) => restoreParts(file),
    queueFill: (file) => queueFill(file),
  });
  wirePlayback({
    ...windowState,
    roleFilter: () => roleFilter.ids,
    audio,
    decoded: decodedAudio,
    picture: pictureEngine,
    seekPicture: (t) => seekPicture(pictureEngine().element, t, pageClock),
    idleStatus: () => idleStatus(),
    prerollSeconds: () => countIn.prerollSeconds(),
  });
  wireTakes({
    ...windowState,
    qcLimits,
    qcRanges: { floor: qcFloorRange, snr: qcSnrRange },
    decoded: decodedAudio,
    spectrogram: (samples, rate) => analysis.spectrogram(samples, rate),
  });
  wirePasses(realPassServices);
  // Inside the desktop shell the native output plays and records: the window's audio
  // context rests while the studio is idle and nothing has sounded on it for a while.
  if (nativeOutput) audio.restWhenQuiet(audioRestMs, () => appState.mode !== "idle" || picturePlays());
}

// The recording's keys and the booth's view of the running pass; answers the function that
// undoes them.
export function installStudio(): () => void {
  const endScope = scopeStatus(() => [appState.screen, appState.view, appState.S?.id, mixView.view]);
  const endRecording = installRecording({ ...windowState, capture });
  const endSound = sound.install();
  if (nativeOutput) {
    nativeOutput.onLost = () => ready.markLost(routeOf(ready.out.current).device ?? "");
    void ready.start();
  }
  // The setup in use decides the latency the capture makes up for.
  const stopLatency = watch(() => [input.panel.deviceId, input.panel.rate, input.panel.channel, ready.out.current, windowState.prefs.latency], () => ready.applyLatency(), { immediate: true });
  const endProofs = installProofs();
  registerSoundKeys(sound);
  installMixDesk(mixDesk, sound);
  // Any other playback stops the comparison.
  onStopPlayback(() => sound.ab.stop());
  const stopBooth = watch(livePass, (pass) => {
    boothPass.value = pass && !pass.free ? pass.timing : null;
    boothState.take = pass?.tag ?? "";
  });
  return () => {
    endScope();
    endRecording();
    endSound();
    endProofs();
    stopBooth();
    stopLatency();
  };
}
