// The mix desk and the master of the main window, made from the real engines and stores.
import { decodedAudio, nativeOutput, pictureEngine } from "../audio/engine";
import { pageClock } from "../audio/clock";
import { seekPicture } from "../audio/picture";
import { api } from "../bridge/api";
import { errorText, isCancelled } from "../bridge/errors";
import { studioUrl } from "../bridge/studio_url";
import type { CueList } from "../bridge/project_records";
import { setAction } from "../keys/command_table";
import { wireMaster } from "../mix/master";
import { MixDesk } from "../mix/mix_desk";
import { mixView } from "../mix/mix_view";
import { ask } from "../overlays/confirm";
import { refreshSeparation } from "../playback/film_bed";
import { nowPosition, onStopPlayback, stopPlayback } from "../playback/playback";
import type { SoundSession } from "../sound/sound_session";
import { appState, setStatus, takeBusy } from "../state/app_state";
import { prefs } from "../state/prefs";
import { flush, markDirty, onProjectClose, pushUndo, store } from "../state/project/project_store";
import { sendUsage } from "../telemetry/telemetry_prefs";
import { text } from "../texts/text";

const failed = (message: string) => setStatus("err", message);
const failedText = (make: () => string) => setStatus("err", make);
const clearJob = (kind?: string) => {
  if (!kind || appState.job?.kind === kind) appState.job = null;
};
const cuesStamp = () => (store.project?.cues as CueList | null)?.created;

let masterSound: HTMLAudioElement | null = null;

export function makeMixDesk(sound: SoundSession): MixDesk {
  const desk: MixDesk = new MixDesk({
    project: () => store.project,
    manifest: { flush: (id) => flush(id), mixManifest: (id, mix) => api.mixManifest(id, mix), failed, failedText, errorText },
    play: {
      recording: takeBusy,
      stopOther: () => {
        stopPlayback();
        sound.ab.stop();
      },
      position: () => nowPosition(),
      seek: (t) => void seekPicture(pictureEngine().element, t, pageClock).catch(() => {}),
      clipOf: (id, clip) => {
        const url = studioUrl(id, `processed/${clip.file}`, cuesStamp());
        return {
          at: clip.start / 48000,
          dur: clip.len / 48000,
          load: async () => (await decodedAudio.decoded(id, url)).buf,
          sound: async (rate) => (rate === 48000 ? { file: `processed/${clip.file}` } : null),
        };
      },
      bedOf: (_id, manifest, from, until) => [
        {
          at: from,
          dur: until - from,
          load: () => Promise.reject(new Error(text("preview.appOnly"))),
          sound: async () => ({ bed: true as const, shape: manifest.bed?.shape ?? null }),
        },
      ],
      play: async (options) => {
        const native = pictureEngine().native;
        if (!native) throw new Error(text("preview.appOnly"));
        await native.play({ ...options, volume: 1, mute: false, steer: store.project?.picture === true });
      },
      setGroups: (groups) => pictureEngine().native?.setGroups(groups),
      stop: () => pictureEngine().native?.stop(),
      setFilmMode: (on) => {
        if (on) appState.mode = "film";
        else if (appState.mode === "film") appState.mode = "idle";
      },
      failed,
      failedText,
      errorText,
      cancelled: isCancelled,
      timers: { setTimeout: (run, ms) => window.setTimeout(run, ms), clearTimeout: (handle) => window.clearTimeout(handle) },
    },
    snapshots: {
      list: (id) => api.mixSnapshots(id),
      save: (id, name, mix) => api.saveMixSnapshot(id, name, mix),
      remove: (id, snap) => api.deleteMixSnapshot(id, snap),
      confirmDelete: (snap) => ask({ title: text("confirm.snap", { name: snap.name }), body: text("confirm.snapBody"), ok: text("confirm.delete") }),
      failed,
      failedText,
      errorText,
    },
    voices: {
      models: () => api.autoModels(),
      download: (packs) => api.autoDownload(packs),
      cancel: () => api.autoCancel(),
      separate: (id) => api.separateBed(id),
      size: (id) => api.separatedSize(id),
      deleteSeparated: (id) => api.deleteSeparated(id),
      usage: (event) => sendUsage(event, {}),
      confirmDelete: (size) => ask({ title: text("confirm.stems"), body: text("bedVoices.deleteBody", { size }), ok: text("confirm.delete") }),
      clearJob,
      errorText,
      cancelled: isCancelled,
    },
    edits: { pushUndo, markDirty: (project, doc) => markDirty(project, doc) },
    refreshSeparation,
    restored: (name) => setStatus("ok", () => text("mixSnaps.restored", { name })),
  });

  wireMaster({
    project: () => store.project,
    profile: () => prefs.exportProfile,
    recording: takeBusy,
    flush: (id) => flush(id),
    renderMaster: (id, profile) => api.renderMaster(id, profile),
    masterState: (id, profile) => api.masterState(id, profile),
    refreshManifest: async () => void (await desk.manifest.refresh()),
    clearJob: () => clearJob(),
    stopOther: () => {
      stopPlayback();
      sound.ab.stop();
      desk.playback.stop();
    },
    // The master is one finished file: the page's media element plays it from the picture
    // position; nothing in it is timed against a recording.
    play: async (id, file, ended) => {
      masterSound?.pause();
      const element = new Audio(studioUrl(id, file));
      masterSound = element;
      element.onended = ended;
      element.currentTime = Math.max(0, nowPosition());
      await element.play();
    },
    stop: () => {
      masterSound?.pause();
      masterSound = null;
    },
    failed,
    failedText,
    errorText,
    cancelled: isCancelled,
    log: (message) => console.warn(message),
  });
  return desk;
}

// The mix's keys beside the voice chain's in the Sound view, the output's levels for the
// strips' meters, and the desk's end with its project; answers the function that undoes
// the hooks it can.
export function installMixDesk(desk: MixDesk, sound: SoundSession): void {
  const onMix = () => mixView.view === "mix" && appState.view === "fx";
  setAction("fx.ab", { run: () => (onMix() ? void desk.toggle() : sound.toggle()), when: () => onMix() || sound.ab.state.ready });
  setAction("fx.stop", { run: () => (onMix() ? desk.stop() : sound.ab.stop()), when: () => (onMix() ? mixView.playing !== "" : sound.ab.state.playing) });
  setAction("fx.envDelete", { run: () => desk.deleteSelectedPoint(), when: () => onMix() && mixView.envSel !== null });
  if (nativeOutput) nativeOutput.onLevels = (levels) => desk.levels(levels);
  // Any other playback ends the mix's.
  onStopPlayback(() => {
    if (mixView.playing === "mix") desk.playback.stop();
  });
  onProjectClose(() => desk.closed());
}
