// The transport's record button: what it reads in each state of the recording and of the
// playback, and when it can do nothing.
import type { Mode } from "../../state/app_state";
import type { TextKey } from "../../texts/text";

export type RecMode = "record" | "free" | "rehearse" | "review";

export interface ButtonState {
  mode: Mode;
  recMode: RecMode;
  hasLine: boolean;
  lineHasTake: boolean;
}

const playModes = new Set<Mode>(["play", "scene", "film"]);

export function recordButtonLabel({ mode, recMode }: ButtonState): TextKey {
  if (mode === "arming") return "common.cancel";
  if (mode === "rec") return "common.save";
  if (mode === "rehearse" || playModes.has(mode)) return "transport.stop";
  if (recMode === "rehearse") return "rec.rehearsal";
  if (recMode === "review") return "transport.listen";
  return "transport.record";
}

export function recordButtonDisabled({ mode, recMode, hasLine, lineHasTake }: ButtonState): boolean {
  if (mode === "saving" || mode === "check") return true;
  if (!hasLine && recMode !== "record" && recMode !== "free") return true;
  return recMode === "review" && !playModes.has(mode) && !lineHasTake;
}
