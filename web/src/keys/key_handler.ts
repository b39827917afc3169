// The window's keyboard: key presses run their commands, Escape closes a panel, the web
// view's own shortcuts are swallowed and Space never clicks a focused button.
import { appState } from "../state/app_state";
import { actionOf } from "./command_table";
import { commandFor } from "./command_for";
import { comboOf } from "./combos";

const textTypes = new Set(["text", "number", "search", "email", "url", "tel", "password", ""]);

export function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && textTypes.has(target.getAttribute("type") ?? "");
}

let keyboardNavigation = false;

function activatesControl(event: KeyboardEvent): boolean {
  if (event.code !== "Space" && event.code !== "Enter") return false;
  const target = event.target;
  if (target instanceof HTMLInputElement && (target.type === "checkbox" || target.type === "radio")) return true;
  return keyboardNavigation && target instanceof HTMLButtonElement;
}

const browserKeys = /^Ctrl\+(Alt\+)?(Shift\+)?(Key[RFPGJUSO]|Equal|Minus|Digit0|NumpadAdd|NumpadSubtract|Numpad0)$/;
const browserFunctionKeys = /^(Ctrl\+)?(Alt\+)?(Shift\+)?F(3|5|7)$/;

export function onKeyDown(event: KeyboardEvent): void {
  const combo = comboOf(event);
  if (!combo) return;
  const inText = inTextField(event.target);
  if (combo === "Escape" && appState.panel && !inText) {
    event.preventDefault();
    appState.panel = null;
    return;
  }
  if (!activatesControl(event)) {
    const where = { studio: appState.screen === "studio" && appState.S !== null, view: appState.view };
    const command = commandFor(combo, event.repeat, where);
    const action = command && actionOf(command.id);
    if (command && action && (!inText || command.inText)) {
      event.preventDefault();
      action.run();
      return;
    }
  }
  if (browserKeys.test(combo) || browserFunctionKeys.test(combo)) event.preventDefault();
}

export function onKeyUp(event: KeyboardEvent): void {
  if (event.code === "Space" && !inTextField(event.target) && !activatesControl(event)) event.preventDefault();
}

// Tab turns keyboard navigation on, any pointer press off; both seen before any element.
export function installKeyboard(target: Window = window): () => void {
  const tab = (event: KeyboardEvent) => event.key === "Tab" && (keyboardNavigation = true);
  const pointer = () => (keyboardNavigation = false);
  target.addEventListener("keydown", tab, { capture: true });
  target.addEventListener("pointerdown", pointer, { capture: true });
  target.addEventListener("keydown", onKeyDown);
  target.addEventListener("keyup", onKeyUp);
  return () => {
    target.removeEventListener("keydown", tab, { capture: true });
    target.removeEventListener("pointerdown", pointer, { capture: true });
    target.removeEventListener("keydown", onKeyDown);
    target.removeEventListener("keyup", onKeyUp);
  };
}
