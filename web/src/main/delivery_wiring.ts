// The Delivery view's parts made of the real commands, stores and the mix's master, and the
// master's own parts (its render, state and playback). The master plays decoded, into the
// window's output, from the picture position.
import { audio } from "../audio/engine";
import { api } from "../bridge/api";
import { errorText, isCancelled } from "../bridge/errors";
import { studioUrl } from "../bridge/studio_url";
import type { DeliveryParts } from "../delivery/delivery_session";
import { projectClosed } from "../delivery/delivery_session";
import { ManifestRefresh } from "../mix/manifest";
import { listenMaster, masterCurrent, measureMaster, refreshMasterState, wireMaster } from "../mix/master";
import { mixView, resetMixView } from "../mix/mix_view";
import { nowPosition, stopPlayback } from "../playback/playback";
import { processResult } from "../sound/process_takes";
import { appState, setStatus, takeBusy } from "../state/app_state";
import { prefs } from "../state/prefs";
import { flush, onProjectClose, store } from "../state/project/project_store";
import { showOriginalMissing } from "../state/project/original_film";
import { sendUsage } from "../telemetry/telemetry_prefs";
import { sound } from "./wiring";

const note = (line: string) => void api.telemetryNote(line).catch(() => {});

let masterSource: AudioBufferSourceNode | null = null;

function stopMasterSource(): void {
  const source = masterSource;
  masterSource = null;
  if (!source) return;
  source.onended = null;
  source.stop();
  source.disconnect();
}

// The master decoded and played into the window's output from the picture position.
async function playMaster(id: string, file: string, ended: () => void): Promise<void> {
  stopMasterSource();
  const context = await audio.ensureContext();
  if (audio.silenced) throw new Error(audio.silenced);
  // The master is stereo: the web view decodes it (the page's own reader takes mono takes).
  const answer = await fetch(studioUrl(id, file, mixView.master?.fingerprint));
  if (!answer.ok) throw new Error(`${file}: ${answer.status}`);
  const buffer = await context.decodeAudioData(await answer.arrayBuffer());
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.outputBus());
  source.onended = ended;
  source.start(context.currentTime + 0.05, Math.min(nowPosition(), buffer.duration));
  masterSource = source;
}

const manifest = new ManifestRefresh({
  project: () => store.project,
  flush,
  mixManifest: (id, mix) => api.mixManifest(id, mix) as never,
  failed: (message) => setStatus("err", message),
  errorText,
});

export function wireMasterParts(): void {
  wireMaster({
    project: () => store.project,
    profile: () => prefs.exportProfile,
    recording: takeBusy,
    flush,
    renderMaster: (id, profile) => api.renderMaster(id, profile) as never,
    masterState: (id, profile) => api.masterState(id, profile) as never,
    refreshManifest: async () => void (await manifest.refresh()),
    clearJob: () => void (appState.job = null),
    stopOther: () => {
      stopPlayback();
      sound.ab.stop();
    },
    play: playMaster,
    stop: stopMasterSource,
    failed: (message) => setStatus("err", message),
    errorText,
    cancelled: isCancelled,
    log: note,
  });
  // The master and its state belong to the project that closes.
  onProjectClose(() => {
    manifest.forget();
    stopMasterSource();
    resetMixView();
  });
}

const viewBusy = () => appState.procBusy || sound.ab.state.rendering || sound.ab.state.sweep.busy;

export const deliveryParts: DeliveryParts = {
  project: () => store.project,
  busy: viewBusy,
  setBusy: (busy) => void (appState.procBusy = busy),
  clearJob: () => void (appState.job = null),
  flush,
  prefs: () => prefs,
  master: {
    state: () => mixView.state,
    master: () => mixView.master,
    current: () => masterCurrent(),
    rendering: () => mixView.rendering,
    playing: () => mixView.playing === "master",
    refresh: async () => ((await refreshMasterState()) ? mixView.state : null),
    measure: measureMaster,
    // The press starts the window's sound: the web view lets it start only from a gesture,
    // and the master plays after its render.
    listen: () => {
      if (audio.ctx && audio.ctx.state !== "running") void audio.ctx.resume().catch(() => {});
      void audio.ensureContext().catch(() => {});
      return listenMaster();
    },
  },
  processTakes: () => sound.processTakes(),
  processLog: () => processResult.log,
  commands: api,
  status: (kind, message, icon) => setStatus(kind, message, icon),
  originalMissing: showOriginalMissing,
  usage: (event, fields) => sendUsage(event, fields),
  errorText,
  isCancelled,
};

export function installDelivery(): void {
  wireMasterParts();
  onProjectClose(() => projectClosed(deliveryParts));
}
