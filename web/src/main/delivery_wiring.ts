// The Delivery view's parts made of the real commands, the stores and the mix's master
// (wired with the mix desk).
import { audio } from "../audio/engine";
import { api } from "../bridge/api";
import { errorText, isCancelled } from "../bridge/errors";
import type { DeliveryParts } from "../delivery/delivery_session";
import { projectClosed } from "../delivery/delivery_session";
import { listenMaster, masterCurrent, measureMaster, refreshMasterState } from "../mix/master";
import { mixView } from "../mix/mix_view";
import { processResult } from "../sound/process_takes";
import { appState, setStatus } from "../state/app_state";
import { prefs } from "../state/prefs";
import { flush, onProjectClose, store } from "../state/project/project_store";
import { showOriginalMissing } from "../state/project/original_film";
import { sendUsage } from "../telemetry/telemetry_prefs";
import { sound } from "./wiring";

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
  processFailure: () => processResult.failure,
  commands: api,
  status: (kind, message, icon) => setStatus(kind, message, icon),
  originalMissing: showOriginalMissing,
  usage: (event, fields) => sendUsage(event, fields),
  errorText,
  isCancelled,
};

export function installDelivery(): void {
  onProjectClose(() => {
    projectClosed(deliveryParts);
    // The failure tells of the closed project's processing; the next project's views start clean.
    Object.assign(processResult, { failure: "", missing: [] });
  });
}
