// Undo snapshots of the mix document by key: "mix:role:" + id and "mix:clip:" + take (one
// entry), "mix:bus" (layout, dialogue, master), "mix:bed" and "mix:all" (the whole mix).
import { jsonCopy } from "../json_copy";

type MixDoc = Record<string, unknown>;
const busKeys = ["layout", "dialogue", "master"] as const;

const docOf = (holder: { mix: unknown }): MixDoc => {
  if (typeof holder.mix !== "object" || holder.mix === null || Array.isArray(holder.mix)) holder.mix = {};
  return holder.mix as MixDoc;
};

function entry(key: string): { table: "roles" | "clips"; id: string } | null {
  if (key.startsWith("mix:role:")) return { table: "roles", id: key.slice(9) };
  if (key.startsWith("mix:clip:")) return { table: "clips", id: key.slice(9) };
  return null;
}

export const isMixKey = (key: string): boolean => key.startsWith("mix:");

export function mixSnapshot(holder: { mix: unknown }, key: string): unknown {
  const mix = docOf(holder);
  const one = entry(key);
  if (one) {
    const table = mix[one.table] as Record<string, unknown> | undefined;
    return table?.[one.id] === undefined ? null : jsonCopy(table[one.id]);
  }
  if (key === "mix:bus") return jsonCopy(Object.fromEntries(busKeys.filter((name) => mix[name] !== undefined).map((name) => [name, mix[name]])));
  if (key === "mix:bed") return mix.bed === undefined ? null : jsonCopy(mix.bed);
  if (key === "mix:all") return jsonCopy(mix);
  throw new Error(`no undo snapshot for ${key}`);
}

export function mixRestore(holder: { mix: unknown }, key: string, value: unknown): void {
  const mix = docOf(holder);
  const one = entry(key);
  if (one) {
    const table = ((mix[one.table] as Record<string, unknown> | undefined) ??= {});
    if (value === null) delete table[one.id];
    else table[one.id] = jsonCopy(value);
  } else if (key === "mix:bus") {
    for (const name of busKeys) delete mix[name];
    Object.assign(mix, jsonCopy(value));
  } else if (key === "mix:bed") {
    if (value === null) delete mix.bed;
    else mix.bed = jsonCopy(value);
  } else if (key === "mix:all") {
    holder.mix = jsonCopy(value);
  }
}
