// The recording operations of the main window: the one pass machine over the services the
// composition root wires, and its keyboard commands.
import { shallowRef, watch } from "vue";
import type { CaptureEngine } from "../audio/capture_engine";
import { clearAction, setAction, type Action } from "../keys/command_table";
import type { appState } from "../state/app_state";
import type { prefs } from "../state/prefs";
import type { onProjectClose, store } from "../state/project/project_store";
import { PassMachine } from "./pass_machine";
import type { Pass, StartOptions } from "./pass_model";
import type { PassServices } from "./pass_services";

export const livePass = shallowRef<Pass | null>(null);

let services: (() => PassServices) | null = null;
let machine: PassMachine | null = null;

// The services are made when the first pass needs the machine.
export function wirePasses(make: () => PassServices): void {
  services = make;
}

function passes(): PassMachine {
  if (!services) throw new Error("the recording has no services wired");
  return (machine ??= new PassMachine(services(), livePass));
}

export const startPass = (rehearse?: boolean, punch?: StartOptions["punch"]) => passes().startPass(rehearse, punch);
export const stopPass = (save: boolean) => passes().stopPass(save);
export const punchIn = () => passes().punchIn();
export const rehearsalToTake = () => passes().rehearsalToTake();
export const transportAction = () => passes().transportAction();
export const cancelAction = () => passes().cancelAction();
export const cycleOff = () => passes().cycleOff();
export const toggleCycle = () => passes().toggleCycle();
export const setRecMode = (mode: typeof appState.recMode) => passes().setRecMode(mode);
export const toggleRehearse = () => passes().toggleRehearse();
export const toggleKeepRolling = () => passes().toggleKeepRolling();
export const togglePicture = () => passes().togglePicture();
export const toggleShort = () => passes().toggleShort();
export const idleStatus = () => passes().idleStatus();
export const liveSegments = (pass: Pass) => passes().liveSegments(pass);
// The output went away: an arming pass is cancelled and a running one ends with what it heard.
export const outputLost = () => machine?.inputLost();
export const finishForClose = (ms: number) => (machine ? machine.finishForClose(ms) : Promise.resolve(true));

// What the recording's keys and the end of a pass watch: the window's state, the close of
// its project and the input.
export interface RecordingHost {
  app: typeof appState;
  store: typeof store;
  prefs: typeof prefs;
  onProjectClose: typeof onProjectClose;
  capture: CaptureEngine;
}

// The Record view's keys, the idle status line and the end of a pass with its project or
// with the host's input; answers the function that undoes it.
export function installRecording({ app, store, prefs, onProjectClose, capture }: RecordingHost): () => void {
  const actions: [string, Action][] = [
    ["rec.transport", { run: transportAction }],
    ["rec.cancel", { run: cancelAction }],
    ["rec.rehearse", { run: () => passes().rehearseKey() }],
    ["rec.rehearseNow", { run: () => passes().rehearseNow(), when: () => app.mode === "idle" }],
    ["rec.punch", { run: () => void punchIn(), when: () => app.mode === "rec" }],
    ["rec.cycle", { run: toggleCycle }],
    ["rec.short", { run: toggleShort }],
    ["rec.picture", { run: togglePicture }],
  ];
  for (const [id, action] of actions) setAction(id, action);
  const stopIdle = watch(
    () => [app.lineIx, app.selEnd, app.recMode, app.view, app.screen, store.project?.id],
    () => {
      if (app.screen === "studio" && app.view === "rec") passes().idleStatus();
    },
  );
  // What the next pass plays of the film's sound changes with its line, its project and the
  // settings of its span; it is decoded while the Record view waits for Space.
  const stopCue = watch(
    () => [app.lineIx, app.selEnd, app.recMode, app.view, app.screen, app.mode, store.project?.id, store.project?.picture, prefs.withPicture, prefs.preroll, prefs.postroll],
    () => {
      if (app.screen === "studio" && app.view === "rec") passes().cueOutput();
    },
    { immediate: true },
  );
  onProjectClose(() => machine?.projectClosed());
  const selectionLost = capture.onLost;
  capture.onLost = () => {
    selectionLost?.();
    machine?.inputLost();
  };
  return () => {
    for (const [id, action] of actions) clearAction(id, action);
    stopIdle();
    stopCue();
    capture.onLost = selectionLost;
  };
}
