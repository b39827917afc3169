// The count-in: the beep interval and the pre-roll a pass uses.
import { prefs } from "./prefs";
import { store } from "./project/project_store";

// A stored interval of 0 means 20 frames of the open film (24 fps without one).
export function beatSeconds(beat: number = prefs.beat, fps: number = store.project?.fps ?? 24): number {
  return beat > 0 ? beat : 20 / (fps > 0 ? fps : 24);
}

// Three beeps and a breath before the line.
export const countInSeconds = (beat = beatSeconds()) => 3 * beat + 0.4;

function sessionPrerollOf(): number | null {
  const stored = store.project?.state.preroll;
  return typeof stored === "number" && Number.isFinite(stored) ? stored : null;
}

// The session's pre-roll overrides the preference, and never cuts into the count-in.
export function prerollSeconds(beat = beatSeconds(), sessionPreroll: number | null = sessionPrerollOf()): number {
  return Math.max(sessionPreroll ?? prefs.preroll, countInSeconds(beat));
}
