// The update service of the frame: the first check 20 s after the start and then daily,
// the download in the background, and the offer in the status line only while the studio
// is idle. Installing flushes the project's pending saves first.
import { reactive } from "vue";
import { api } from "../bridge/api";
import type { UpdateInfo } from "../bridge/command_records";
import { errorText } from "../bridge/errors";
import { subscribe } from "../bridge/events";
import { appState, setStatus, showBanner, takeBusy } from "../state/app_state";
import { flushSaves, saveState } from "../state/save_state";
import { text } from "../texts/text";

export type { UpdateInfo };

type Phase = "quiet" | "checking" | "downloading" | "ready" | "installing";

export const updateUi = reactive({
  feed: false,
  phase: "quiet" as Phase,
  found: null as UpdateInfo | null,
  done: 0,
  checked: 0,
  error: "",
});

const firstCheck = 20_000;
const everyDay = 86_400_000;

// Nothing in the studio would be disturbed by a restart.
export const studioIdle = (): boolean =>
  !takeBusy() && appState.mode === "idle" && appState.job === null && saveState.state !== "saving";

function offer(): void {
  const found = updateUi.found;
  if (!found || updateUi.phase !== "ready" || !studioIdle()) return;
  setStatus("ok", () => text("update.ready", { version: found.version }), undefined, [
    { label: text("update.install"), run: () => void installUpdate() },
  ]);
}

export async function checkUpdates(byHand = false): Promise<void> {
  if (!updateUi.feed || ["checking", "downloading", "installing"].includes(updateUi.phase)) return;
  updateUi.phase = "checking";
  updateUi.error = "";
  try {
    const found = (await api.updateCheck()) as UpdateInfo | null;
    updateUi.checked = Date.now();
    if (!found) {
      updateUi.found = null;
      updateUi.phase = "quiet";
      if (byHand) setStatus("ok", () => text("update.newest"));
      return;
    }
    updateUi.found = found;
    if (!found.ready) {
      updateUi.phase = "downloading";
      updateUi.done = 0;
      updateUi.found = (await api.updateDownload()) as UpdateInfo;
    }
    updateUi.phase = "ready";
    offer();
  } catch (failure) {
    updateUi.checked = Date.now();
    updateUi.phase = updateUi.found?.ready ? "ready" : "quiet";
    updateUi.error = errorText(failure);
    if (byHand) showBanner(() => text("update.failed", { reason: errorText(failure) }));
  }
}

export async function installUpdate(): Promise<void> {
  if (updateUi.phase !== "ready") return;
  const notNow = () => showBanner(() => text("update.notNow"));
  if (!studioIdle()) return notNow();
  try {
    await flushSaves();
  } catch (failure) {
    return showBanner(() => text("update.notSaved", { reason: errorText(failure) }));
  }
  if (!studioIdle()) return notNow();
  updateUi.phase = "installing";
  try {
    await api.updateInstall();
  } catch (failure) {
    updateUi.phase = "quiet";
    updateUi.found = null;
    showBanner(() => text("update.failed", { reason: errorText(failure) }));
  }
}

// Started once by the frame; a failed first read leaves updates alone for the run.
export async function startUpdates(): Promise<void> {
  let state: { feed: boolean; found: UpdateInfo | null };
  try {
    state = (await api.updateState()) as typeof state;
  } catch {
    return;
  }
  updateUi.feed = state.feed;
  if (state.found) {
    updateUi.found = state.found;
    updateUi.phase = state.found.ready ? "ready" : "quiet";
  }
  if (!state.feed) return;
  subscribe<number>("update", (done) => (updateUi.done = done));
  window.setTimeout(() => {
    void checkUpdates();
    window.setInterval(() => void checkUpdates(), everyDay);
  }, firstCheck);
}
