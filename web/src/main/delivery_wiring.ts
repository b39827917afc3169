// The Delivery view's parts made of the real commands, stores and the mix's master, and the
// master's own parts (its render, state and playback). The master plays through a media
// element of its own, from the picture position.
import { api } from "../bridge/api";
import { errorText, isCancelled } from "../bridge/errors";
import { studioUrl } from "../bridge/studio_url";
import type { DeliveryParts } from "../delivery/delivery_session";
import { projectClosed } from "../delivery/delivery_session";
import { ManifestRefresh } from "../mix/manifest";
import { listenMaster, masterCurrent, measureMaster, refreshMasterState, wireMaster } from "../mix/master";
import { mixView } from "../mix/mix_view";
import { nowPosition, stopPlayback } from "../playback/playback";
import { processResult } from "../sound/process_takes";
import { appState, setStatus, takeBusy } from "../state/app_state";
import { prefs } from "../state/prefs";
import { flush, onProjectClose, store } from "../state/project/project_store";
import { showOriginalMissing } from "../state/project/original_film";
import { sendUsage } from "../telemetry/telemetry_prefs";
import { sound } from "./wiring";

const note = (line: string) => void api.telemetryNote(line).catch(() => {});

let masterElement: HTMLAudioElement | null = null;

function stopMasterElement(): void {
  masterElement?.pause();
  masterElement?.removeAttribute("src");
  masterElement = null;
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
    play: async (id, file, ended) => {
      stopMasterElement();
      const element = new Audio(studioUrl(id, file, mixView.master?.fingerprint));
      masterElement = element;
      element.onended = ended;
      await new Promise<void>((resolve, reject) => {
        element.onloadedmetadata = () => resolve();
        element.onerror = () => reject(new Error(element.error?.message || "the master file did not load"));
      });
      element.currentTime = Math.min(nowPosition(), Math.max(0, element.duration - 0.05));
      await element.play();
    },
    stop: stopMasterElement,
    failed: (message) => setStatus("err", message),
    errorText,
    cancelled: isCancelled,
    log: note,
  });
  onProjectClose(() => {
    manifest.forget();
    stopMasterElement();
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
    listen: listenMaster,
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
