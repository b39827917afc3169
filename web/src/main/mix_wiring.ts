// The mix desk and the master of the main window, made from the real engines and stores.
import { decodedAudio, nativeOutput, pictureEngine } from "../audio/engine";
import { pageClock } from "../audio/clock";
import { seekPicture } from "../audio/picture";
import { api } from "../bridge/api";
import { errorText, isCancelled } from "../bridge/errors";
import { studioUrl } from "../bridge/studio_url";
import type { CueList } from "../bridge/project_records";
import { setAction } from "../keys/command_table";
import { stopMaster, wireMaster } from "../mix/master";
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

// The desk's failures belong to the project they came from: one still shown when it closes
// goes with it.
let deskFailure: unknown = null;
const failed = (message: string) => {
  setStatus("err", message);
  deskFailure = appState.status;
};
const failedText = (make: () => string) => {
  setStatus("err", make);
  deskFailure = appState.status;
};
const forgetFailure = () => {
  if (deskFailure !== null && appState.status === deskFailure) setStatus("idle", []);
  deskFailure = null;
};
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
    // The master is one finished file, on the film from its start: the native output plays
    // it from the picture position (from its start once the picture stands at its end), with
    // the picture on its clock; the plain browser's media element plays it there.
    play: async (id, file, ended) => {
      masterSound?.pause();
      masterSound = null;
      const native = pictureEngine().native;
      const length = (mixView.manifest?.length ?? 0) / 48000;
      const at = Math.max(0, nowPosition());
      const from = length > 0 && at >= length - 0.05 ? 0 : at;
      if (native) {
        const until = length > 0 ? length : undefined;
        const master = { at: 0, dur: length, load: () => Promise.reject(new Error(text("preview.appOnly"))), sound: async () => ({ long: file }), mix: { group: "master" } };
        return native.play({ id, from, until, clips: [master], groups: { master: { db: 0 } }, volume: 1, mute: false, steer: store.project?.picture === true, onEnd: ended });
      }
      const element = new Audio(studioUrl(id, file));
      masterSound = element;
      element.onended = ended;
      element.currentTime = from;
      await element.play();
    },
    stop: () => {
      masterSound?.pause();
      masterSound = null;
      pictureEngine().native?.stop();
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
  // Home plays on from the start if the mix played; End stops it at the mix's end.
  setAction("fx.home", { run: () => desk.seek(0), when: onMix });
  setAction("fx.end", {
    run: () => {
      desk.stop();
      desk.seek(Math.max(0, (mixView.manifest?.length ?? 0) / 48000 - 0.04));
    },
    when: () => onMix() && mixView.manifest !== null,
  });
  if (nativeOutput) nativeOutput.onLevels = (levels) => desk.levels(levels);
  // Any other playback ends the mix's.
  onStopPlayback(() => {
    if (mixView.playing === "mix") desk.playback.stop();
    if (mixView.playing === "master") stopMaster();
  });
  onProjectClose(() => {
    desk.closed();
    forgetFailure();
  });
}
