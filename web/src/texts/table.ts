// Text tables: nested objects whose leaves are texts with "{name}" placeholders or plural
// objects keyed by CLDR plural category. The tables are written flat (dotted keys) and
// nested once at load.
export type Plural = { one?: string; few?: string; many?: string; other: string };
export type Leaf = string | Plural;
export type FlatTable = Record<string, Leaf>;
export interface Table {
  [key: string]: Leaf | Table;
}

export function isPlural(value: unknown): value is Plural {
  return typeof value === "object" && value !== null && typeof (value as Plural).other === "string";
}

export function nest(flat: FlatTable): Table {
  const root: Table = {};
  for (const [key, leaf] of Object.entries(flat)) {
    const path = key.split(".");
    let node = root;
    for (const part of path.slice(0, -1)) {
      const next = node[part];
      if (next === undefined) node = node[part] = {};
      else if (typeof next === "string" || isPlural(next)) throw new Error(`text key under a leaf: ${key}`);
      else node = next;
    }
    node[path[path.length - 1]] = leaf;
  }
  return root;
}
