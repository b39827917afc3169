// A tip's or step's body with its placeholders as key caps: the first key of the command
// the Keys column names (a command the user left without a key shows its own name), a
// literal key code after "=", or the placeholder's own name when it has no entry.
import { comboLabel } from "../keys/combos";
import { commandById } from "../keys/command_table";
import { keyLabel } from "../keys/bindings";
import { keyPart, richText, text, type TextKey, type TextPart, type TextParams } from "../texts/text";
import type { Keys } from "./tables";

export function keyCap(entry: string): string {
  if (entry.startsWith("=")) return comboLabel(entry.slice(1));
  const command = commandById.get(entry);
  if (!command) return entry;
  return keyLabel(command) || command.label();
}

// The placeholders a text holds, in order.
export const placeholdersOf = (body: string): string[] => [...body.matchAll(/\{(\w+)\}/g)].map((match) => match[1]);

export function bodyParts(key: TextKey, keys: Keys): TextPart[] {
  const params: TextParams = {};
  for (const name of placeholdersOf(text(key))) params[name] = keyPart(name in keys ? keyCap(keys[name]) : name);
  return richText(key, params);
}
