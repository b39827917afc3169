// What a key pressed in the booth does: Tab (and Space or Enter on a focused button) keep
// their own meaning; F11, and Escape in full screen, toggle full screen; Ctrl or Command with
// "=", "+", "-" or "0" change the text size; every other key goes to the main window.
import type { BoothMsg } from "../bridge/command_records";

export type BoothKeyAction = { kind: "own" } | { kind: "fullscreen" } | { kind: "scale"; step: -1 | 0 | 1 } | { kind: "forward"; msg: BoothMsg };

type KeyFacts = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey" | "repeat">;

export function boothKeyAction(event: KeyFacts, onButton: boolean, fullScreen: boolean): BoothKeyAction {
  if (event.key === "Tab" || (onButton && (event.key === " " || event.key === "Enter"))) return { kind: "own" };
  if (event.key === "F11" || (event.key === "Escape" && fullScreen)) return { kind: "fullscreen" };
  if (event.ctrlKey || event.metaKey) {
    if (event.key === "-") return { kind: "scale", step: -1 };
    if (event.key === "0") return { kind: "scale", step: 0 };
    if (event.key === "=" || event.key === "+") return { kind: "scale", step: 1 };
  }
  return {
    kind: "forward",
    msg: { kind: "key", key: event.key, code: event.code, ctrl: event.ctrlKey, shift: event.shiftKey, alt: event.altKey, meta: event.metaKey, repeat: event.repeat },
  };
}
