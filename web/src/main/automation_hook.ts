// Under automation the journeys reach the frame's state, to stand in for work that only
// recording makes. Imported with the frame itself: importing these modules on their own
// from the page's start split them into chunks that import each other in a circle, and
// the frame then met some of them before they had run.
import { audio, nativeOutput, pictureEngine } from "../audio/engine";
import { capture } from "./input";
import { input, ready, roomTone } from "./wiring";
import { journalSink } from "../saving/journal";
import { measureTake } from "../saving/measure_take";
import { saveTake } from "../saving/save_take";
import { appState } from "../state/app_state";
import { prefs } from "../state/prefs";
import { recovery } from "../saving/recovery";

export function exposeFrameToAutomation(): void {
  if (!navigator.webdriver || "__dubdeskFrame" in window) return;
  Object.defineProperty(window, "__dubdeskFrame", {
    value: { appState, recovery, capture, input, ready, roomTone, prefs, audio, nativeOutput, pictureEngine, measureTake, saveTake, journalSink },
  });
}
