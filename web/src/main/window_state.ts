// The window's real stores and their operations, as the composition root hands them to the
// pass, playback, take saving and the input selection; tests that run those against the
// stores take the same object.
import { appState, clearBanner, setStatus, showBanner, takeBusy } from "../state/app_state";
import { beatSeconds, countInSeconds, prerollSeconds } from "../state/count_in";
import { prefs, savePrefs } from "../state/prefs";
import { flush, markDirty, onProjectClose, pushUndo, refreshMediaLists, store } from "../state/project/project_store";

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
};

export const countIn = { beatSeconds, countInSeconds, prerollSeconds };
