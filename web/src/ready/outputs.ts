// The outputs the card offers: the system default, then every device, one entry per pair
// of its channels; an entry's id is the device's label, with "#" and the pair index when the
// device has more than one pair.
import type { OutputDevice } from "../bridge/command_records";
import { cleanLabel } from "../record/input_selection";
import type { OutputRoute } from "../audio/native_output";
import { text } from "../texts/text";

export interface OutputEntry {
  id: string; // "" for the system default
  name: string; // the device's name, cleaned; "" for the system default
  pair: number;
  pairs: number;
}

const hidden = new Set(["default", "communications"]);

export function outputEntries(devices: readonly OutputDevice[]): OutputEntry[] {
  const entries: OutputEntry[] = [{ id: "", name: "", pair: 0, pairs: 1 }];
  for (const device of devices) {
    if (hidden.has(device.label.toLowerCase())) continue;
    const name = cleanLabel(device.label);
    const pairs = Math.max(1, Math.floor(device.channels / 2));
    for (let pair = 0; pair < pairs; pair++) entries.push({ id: pairs === 1 ? device.label : `${device.label}#${pair}`, name, pair, pairs });
  }
  return entries;
}

// The entry as the menus show it, in the current language.
export function entryLabel(entry: OutputEntry): string {
  if (entry.id === "") return text("input.system");
  return entry.pairs === 1 ? entry.name : text("input.outputPair", { device: entry.name, a: 2 * entry.pair + 1, b: 2 * entry.pair + 2 });
}

// The device and pair an output id names.
export function routeOf(id: string): OutputRoute {
  if (!id) return { device: null, pair: 0 };
  const hash = id.lastIndexOf("#");
  const pair = hash < 0 ? NaN : Number(id.slice(hash + 1));
  return Number.isInteger(pair) && pair >= 0 ? { device: id.slice(0, hash), pair } : { device: id, pair: 0 };
}

// The entry of an id among the listed ones; none when it is not listed.
export const entryOf = (entries: readonly OutputEntry[], id: string): OutputEntry | null => entries.find((entry) => entry.id === id) ?? null;
