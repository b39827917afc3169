// Key combinations: "Ctrl+", "Alt+", "Shift+" in that order, then a key code ("KeyK",
// "Space", "ArrowRight"); how a key press becomes one, and how one is shown.
import { text } from "../texts/text";

const comboShape = /^(Ctrl\+)?(Alt\+)?(Shift\+)?[A-Za-z0-9]+$/;

export const isCombo = (value: unknown): value is string => typeof value === "string" && comboShape.test(value);

const modifierKeys = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "CapsLock", "NumLock", "Fn"]);

const codeOfKey: Record<string, string> = {
  " ": "Space",
  ",": "Comma",
  "<": "Comma",
  ".": "Period",
  ">": "Period",
  "/": "Slash",
  "?": "Slash",
  "\\": "Backslash",
  "-": "Minus",
  "=": "Equal",
  "+": "Equal",
};

function codeFromKey(key: string): string {
  if (key in codeOfKey) return codeOfKey[key];
  if (/^[a-z]$/i.test(key)) return "Key" + key.toUpperCase();
  if (/^[0-9]$/.test(key)) return "Digit" + key;
  return /^[A-Z][A-Za-z0-9]*$/.test(key) ? key : "";
}

// The combination of a key press; null for a modifier key alone.
export function comboOf(event: Pick<KeyboardEvent, "code" | "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): string | null {
  if (modifierKeys.has(event.key)) return null;
  const code = event.code || codeFromKey(event.key);
  if (!code || /^(Control|Shift|Alt|Meta|OS|AltGraph|CapsLock|NumLock|Fn)(Left|Right)?$/.test(code)) return null;
  return (event.ctrlKey || event.metaKey ? "Ctrl+" : "") + (event.altKey ? "Alt+" : "") + (event.shiftKey ? "Shift+" : "") + code;
}

const codeLabels: Record<string, () => string> = {
  Space: () => text("keys.space"),
  ContextMenu: () => text("keys.menu"),
  Escape: () => text("keys.esc"),
  Enter: () => text("keys.enter"),
  Backspace: () => text("keys.backspace"),
  Delete: () => text("keys.delete"),
  NumpadEnter: () => "Num " + text("keys.enter"),
  Insert: () => "Ins",
  PageUp: () => "PgUp",
  PageDown: () => "PgDn",
  ArrowLeft: () => "←",
  ArrowRight: () => "→",
  ArrowUp: () => "↑",
  ArrowDown: () => "↓",
  Comma: () => ",",
  Period: () => ".",
  Slash: () => "/",
  Backslash: () => "\\",
  IntlBackslash: () => "\\",
  Minus: () => "-",
  Equal: () => "=",
  BracketLeft: () => "[",
  BracketRight: () => "]",
  Semicolon: () => ";",
  Quote: () => "'",
  Backquote: () => "`",
  NumpadDecimal: () => "Num .",
  NumpadAdd: () => "Num +",
  NumpadSubtract: () => "Num -",
  NumpadMultiply: () => "Num *",
  NumpadDivide: () => "Num /",
};

function codeLabel(code: string): string {
  const known = codeLabels[code];
  if (known) return known();
  const numpad = /^Numpad(\d)$/.exec(code);
  if (numpad) return "Num " + numpad[1];
  return code.replace(/^(Key|Digit)/, "");
}

// The parts a combination shows as; the studio runs on Linux, whose key names these are.
export function comboParts(combo: string): string[] {
  if (combo === "Shift+Slash") return ["?"];
  const parts = combo.split("+");
  const code = parts.pop() ?? "";
  const names: Record<string, () => string> = { Ctrl: () => text("keys.mod"), Alt: () => text("keys.alt"), Shift: () => text("keys.shift") };
  return [...parts.map((part) => names[part]?.() ?? part), codeLabel(code)];
}

export const comboLabel = (combo: string): string => comboParts(combo).join(" ");
