// The window's guidance made from the real frame: the places it goes to, the marks it finds
// on the page, and the conditions its watchers follow for features used and steps done.
import { computed, watch } from "vue";
import { boothState } from "../booth/booth_link";
import { Guidance } from "../guidance/guidance";
import { findTarget, revealTarget } from "../guidance/targets";
import { watchFeatures, watchSteps } from "../guidance/watchers";
import { appState, takeBusy } from "../state/app_state";
import { chooseLevel } from "../state/experience_level";
import { prefs, savePrefs } from "../state/prefs";
import { store } from "../state/project/project_store";
import { switchWorkspace } from "../state/workspace";
import { library } from "../views/library/library_state";
import { soundSide } from "../views/sound/sound_side";
import { sound } from "./wiring";
import { editorOpen } from "../takes/editor";

const studio = () => appState.screen === "studio" && appState.S !== null;

export const guidance = new Guidance({
  prefs,
  save: savePrefs,
  app: appState,
  studio,
  takeBusy,
  soundSide: () => soundSide.value,
  chooseLevel,
  switchWorkspace,
  // The mix desk's pick of the bed comes with the desk itself.
  showSound: (side) => (soundSide.value = side),
  openInput: () => (appState.panel = "input"),
  openPalette: () => (appState.panel = "palette"),
  openKeys: () => {
    appState.editingKeys = true;
    appState.panel = "help";
  },
  findTarget: (targets) => findTarget(targets),
  reveal: revealTarget,
  setTimer: (run, ms) => window.setTimeout(run, ms),
  clearTimer: (id) => window.clearTimeout(id),
});

const never = () => false;

// With the frame, for the page's life: the watchers, the automatic coach, and the tips the
// first time the library is ready with no consent question standing.
export function startGuidance(consentSettled: () => boolean): () => void {
  const stopFeatures = watchFeatures(
    {
      palette: () => appState.panel === "palette",
      keys: () => Object.keys(prefs.keys).length > 0,
      rehearse: () => appState.mode === "rehearse",
      cycle: () => appState.cycle,
      free: () => appState.recMode === "free",
      booth: () => boothState.open,
      micTest: () => prefs.checked !== "",
      editor: editorOpen,
      preset: () => sound.presets.of("voice").length > 0,
      roomTone: () => Boolean(store.project?.roomTone),
      auto: () => appState.job?.kind === "auto",
    },
    (feature) => guidance.markUsed(feature),
  );
  const playing = () => (appState.playing as { kind?: string } | null)?.kind;
  const stopSteps = watchSteps(
    {
      open: () => store.project !== null,
      // A microphone that is missing or unplugged is not on.
      mic: () => appState.mic.kind === "ok" || appState.mic.kind === "warn",
      take: () => (store.project?.takes.length ?? 0) > 0,
      listen: () => playing() === "take" || playing() === "solo",
      pick: () => Object.values(store.project?.state.lines ?? {}).some((line) => Boolean(line.star)),
      sound: () => sound.ab.state.playing,
      // The mix desk and the Delivery view are not in this build yet.
      mix: never,
      export: never,
    },
    studio,
    (step) => guidance.markDone(step),
  );
  const stopCoach = guidance.start();
  const ready = computed(() => {
    const place = library.snapshot?.library;
    return Boolean(place && place.path !== null && !place.problem) && consentSettled();
  });
  const stopTips = watch(
    ready,
    (now) => {
      if (!now) return;
      if (prefs.level === "" || prefs.tipsAtStart) guidance.openTips();
      queueMicrotask(() => stopTips());
    },
    { immediate: true },
  );
  return () => {
    stopFeatures();
    stopSteps();
    stopCoach();
    stopTips();
  };
}
