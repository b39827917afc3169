// The keyboard commands: their groups, scopes and default keys. The screens that own a
// command register its action and condition (`setAction`); a command without an action
// is shown in the keys sheet but does nothing.
import { text, type TextKey } from "../texts/text";

export type Group = "app" | "rec" | "markup" | "fx" | "timeline";
export type Scope = "app" | "studio" | "rec" | "markup" | "fx" | "timeline";
export const groups: Group[] = ["app", "rec", "markup", "fx", "timeline"];

export interface Action {
  run: () => void;
  when?: () => boolean;
}

export interface Command {
  id: string;
  group: Group;
  scope: Scope;
  keys: string[];
  inText?: boolean;
  repeat?: boolean;
  family?: "rate" | "role";
  label: () => string;
}

const actions = new Map<string, Action>();

export function setAction(id: string, action: Action): void {
  actions.set(id, action);
}

// Drops an action, only when it is still the one given (a newer owner may have replaced it).
export function clearAction(id: string, action: Action): void {
  if (actions.get(id) === action) actions.delete(id);
}

export const actionOf = (id: string): Action | undefined => actions.get(id);
export const holds = (command: Command): boolean => actions.get(command.id)?.when?.() ?? true;

type Row = [id: string, keys: string[], flags?: { inText?: true; repeat?: true }];

const rowsOf = (group: Group, scope: Scope, rows: Row[]): Command[] =>
  rows.map(([id, keys, flags]) => ({
    id,
    group,
    scope,
    keys,
    ...flags,
    label: () => text(`commands.${id}` as TextKey),
  }));

const repeat = { repeat: true } as const;

// The role names of the open project's cast (first to ninth); the project store sets it.
let castRoles: () => string[] = () => [];
export function setCastRoles(roles: () => string[]): void {
  castRoles = roles;
}

const rateRows: Command[] = [1, 2, 3, 4, 5].map((n) => ({
  id: `rec.rate.${n}`,
  group: "rec",
  scope: "rec",
  keys: [`Digit${n}`],
  family: "rate",
  label: () => text("commands.rate", { n }),
}));

const roleRows: Command[] = Array.from({ length: 10 }, (_, n) => ({
  id: `markup.role.${n}`,
  group: "markup",
  scope: "markup",
  keys: [`Digit${n}`],
  family: "role",
  label: () => text("commands.role", { role: n === 0 ? text("timeline.role") : (castRoles()[n - 1] ?? String(n)) }),
}));

export const commandTable: Command[] = [
  ...rowsOf("app", "app", [
    ["app.palette", ["Ctrl+KeyK", "Ctrl+Shift+KeyP"], { inText: true }],
    ["app.undo", ["Ctrl+KeyZ"], repeat],
    ["app.redo", ["Ctrl+Shift+KeyZ", "Ctrl+KeyY"], repeat],
  ]),
  ...rowsOf("app", "studio", [
    ["view.markup", ["Ctrl+Digit1"]],
    ["view.rec", ["Ctrl+Digit2"]],
    ["view.fx", ["Ctrl+Digit3"]],
    ["view.out", ["Ctrl+Digit4"]],
  ]),
  ...rowsOf("app", "app", [
    ["app.help", ["Shift+Slash"]],
    ["app.keys", []],
    ["app.prefs", ["Ctrl+Comma"]],
  ]),
  ...rowsOf("rec", "rec", [
    ["rec.transport", ["Space", "Numpad3"]],
    ["rec.cancel", ["Escape"]],
    ["rec.rehearse", ["KeyR"]],
    ["rec.rehearseNow", ["NumpadDecimal", "Shift+KeyR"]],
    ["rec.punch", ["Backspace", "NumpadSubtract"]],
    ["rec.cycle", ["KeyL", "Numpad5"]],
    ["rec.play", ["KeyP"]],
    ["rec.playPic", ["Shift+KeyP", "Numpad0"]],
    ["rec.choose", ["Enter"]],
  ]),
  ...rateRows,
  ...rowsOf("rec", "rec", [
    ["rec.nudgeBack", ["Comma"], repeat],
    ["rec.nudgeFwd", ["Period"], repeat],
    ["rec.nudgeBack10", ["Shift+Comma"], repeat],
    ["rec.nudgeFwd10", ["Shift+Period"], repeat],
    ["rec.next", ["ArrowRight"], repeat],
    ["rec.prev", ["ArrowLeft"], repeat],
    ["rec.extendNext", ["Shift+ArrowRight"], repeat],
    ["rec.extendPrev", ["Shift+ArrowLeft"], repeat],
    ["rec.takeDown", ["ArrowDown"], repeat],
    ["rec.takeUp", ["ArrowUp"], repeat],
    ["rec.film", ["KeyF"]],
    ["rec.promptUp", ["Ctrl+Equal"], repeat],
    ["rec.promptDown", ["Ctrl+Minus"], repeat],
    ["rec.promptReset", ["Ctrl+Digit0"]],
    ["rec.scene", ["KeyC"]],
    ["rec.home", ["Home"]],
    ["rec.end", ["End"]],
    ["rec.pageNext", ["PageDown"]],
    ["rec.pagePrev", ["PageUp"]],
    ["rec.trash", ["Delete", "Backspace"]],
    ["rec.short", ["KeyV"]],
    ["rec.picture", ["KeyK"]],
  ]),
  ...rowsOf("markup", "markup", [
    ["markup.play", ["Space"]],
    ["markup.in", ["KeyI"]],
    ["markup.out", ["KeyO"]],
    ["markup.add", ["KeyN"]],
    ["markup.frameFwd", ["ArrowRight"], repeat],
    ["markup.frameBack", ["ArrowLeft"], repeat],
    ["markup.secFwd", ["Shift+ArrowRight"], repeat],
    ["markup.secBack", ["Shift+ArrowLeft"], repeat],
    ["markup.next", ["ArrowDown"], repeat],
    ["markup.prev", ["ArrowUp"], repeat],
    ["markup.home", ["Home"]],
    ["markup.end", ["End"]],
    ["markup.delete", ["Delete", "Backspace"]],
  ]),
  ...roleRows,
  ...rowsOf("fx", "fx", [
    ["fx.ab", ["Space"]],
    ["fx.a", ["KeyA"]],
    ["fx.b", ["KeyB"]],
    ["fx.c", ["KeyC"]],
    ["fx.r", ["KeyR"]],
    ["fx.stop", ["Escape"]],
    ["fx.envDelete", ["Delete", "Backspace"]],
    ["fx.home", ["Home"]],
    ["fx.end", ["End"]],
  ]),
  ...rowsOf("timeline", "studio", [
    ["tl.focus", ["KeyT"]],
    ["tl.cue", ["KeyZ"]],
    ["tl.fit", ["Backslash"]],
    ["tl.zoomIn", ["Equal"], repeat],
    ["tl.zoomOut", ["Minus"], repeat],
  ]),
  ...rowsOf("timeline", "timeline", [
    ["tl.prev", ["ArrowLeft"], repeat],
    ["tl.next", ["ArrowRight"], repeat],
    ["tl.up", ["ArrowUp"], repeat],
    ["tl.down", ["ArrowDown"], repeat],
    ["tl.first", ["Home"]],
    ["tl.last", ["End"]],
    ["tl.back", ["Comma"], repeat],
    ["tl.fwd", ["Period"], repeat],
    ["tl.back10", ["Shift+Comma"], repeat],
    ["tl.fwd10", ["Shift+Period"], repeat],
    ["tl.edit", ["Enter"]],
    ["tl.open", ["Shift+Enter"]],
    ["tl.menu", ["ContextMenu", "Shift+F10"]],
  ]),
];

export const commandById = new Map(commandTable.map((command) => [command.id, command]));
