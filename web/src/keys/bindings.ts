// The effective keys of a command and rebinding them, kept in `prefs.keys`.
import { ask } from "../overlays/confirm";
import { prefs, savePrefs } from "../state/prefs";
import { text } from "../texts/text";
import { commandById, commandTable, type Command, type Scope } from "./command_table";
import { comboLabel, isCombo } from "./combos";

// The user's list when it is a list of combinations, else the defaults.
export function keysOf(command: Command): string[] {
  const stored: unknown = prefs.keys[command.id];
  return Array.isArray(stored) && stored.every(isCombo) ? stored : command.keys;
}

export const keyLabel = (command: Command): string => {
  const first = keysOf(command)[0];
  return first ? comboLabel(first) : "";
};

// The key label of a command by its id; empty for none.
export function keyOfCommand(commandId: string): string {
  const command = commandById.get(commandId);
  return command ? keyLabel(command) : "";
}

// A button's tooltip: its label, and the key of its command when it has one.
export function tipWithKey(label: string, commandId: string): string {
  const key = keyOfCommand(commandId);
  return key ? `${label} · ${key}` : label;
}

// Workspace scopes do not clash with each other; everything else clashes with its own
// scope, "app" and "studio".
export const scopesClash = (a: Scope, b: Scope): boolean =>
  a === b || a === "app" || b === "app" || a === "studio" || b === "studio";

const sameList = (a: string[], b: string[]) => a.length === b.length && a.every((combo, i) => combo === b[i]);

export function setKeys(command: Command, keys: string[]): void {
  if (sameList(keys, command.keys)) delete prefs.keys[command.id];
  else prefs.keys[command.id] = [...keys];
  savePrefs();
}

// The other commands of a clashing scope that hold the combination.
export const holdersOf = (command: Command, combo: string): Command[] =>
  commandTable.filter((other) => other !== command && scopesClash(other.scope, command.scope) && keysOf(other).includes(combo));

export function bindKey(command: Command, combo: string): void {
  for (const holder of holdersOf(command, combo)) setKeys(holder, keysOf(holder).filter((held) => held !== combo));
  if (!keysOf(command).includes(combo)) setKeys(command, [...keysOf(command), combo]);
}

export function unbindKey(command: Command, combo: string): void {
  setKeys(command, keysOf(command).filter((held) => held !== combo));
}

export const isDefault = (command: Command): boolean => sameList(keysOf(command), command.keys);

// One command back to its defaults, taking them from clashing commands that hold them
// without having them as their own defaults.
export function resetCommandKeys(command: Command): void {
  for (const combo of command.keys) {
    for (const holder of holdersOf(command, combo)) {
      if (!holder.keys.includes(combo)) setKeys(holder, keysOf(holder).filter((held) => held !== combo));
    }
  }
  setKeys(command, command.keys);
}

// Every command back to its defaults, after the user agrees.
export async function resetAllKeys(): Promise<void> {
  const n = Object.keys(prefs.keys).length;
  if (n === 0) return;
  const agreed = await ask({
    title: text("confirm.keys"),
    body: text("confirm.keysBody", { n }),
    ok: text("confirm.keysOk"),
  });
  if (!agreed) return;
  prefs.keys = {};
  savePrefs();
}
