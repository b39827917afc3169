// The window's real stores and their operations, as the composition root hands them to the
// pass, playback, take saving and the input selection; tests that run those against the
// stores hand in the same object.
import { appState, clearBanner, setStatus, showBanner, takeBusy } from "../../src/state/app_state";
import { beatSeconds, countInSeconds, prerollSeconds } from "../../src/state/count_in";
import { prefs, savePrefs } from "../../src/state/prefs";
import { flush, markDirty, onProjectClose, pushUndo, refreshMediaLists, store } from "../../src/state/project/project_store";

export const windowState = {
  app: appState,
  prefs,
  store,
  setStatus,
  showBanner,
  clearBanner,
  takeBusy,
  savePrefs,
  markDirty,
  flush,
  pushUndo,
  refreshMediaLists,
  onProjectClose,
  countIn: { beatSeconds, countInSeconds, prerollSeconds },
};
