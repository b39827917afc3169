// Which project line each offered take goes to. A target is a project line id, "+" and the
// package's line id for a line to create, or "" for none.
import type { ExchangeLine, InspectItem, PackageInspection } from "../bridge/command_records";
import type { ScriptLine } from "../model/script_model";

export const newLineTarget = (packageLine: string) => `+${packageLine}`;
export const isNewLine = (target: string) => target.startsWith("+");
export const packageLineOf = (target: string) => target.slice(1);

export const uncutLines = (lines: readonly ScriptLine[]) => lines.filter((line) => line.cut === undefined);

// A line the actor added, which the project has not got: one that was not sent, with text
// and a window.
const creatable = (line: ExchangeLine | undefined): line is ExchangeLine =>
  line !== undefined && line.sent === undefined && (line.text ?? "").trim() !== "" && line.window !== undefined;

export function matchPackage(offer: Pick<PackageInspection, "items" | "lines">, lines: readonly ScriptLine[]): string[] {
  const open = uncutLines(lines);
  return offer.items.map((item) => {
    if (item.problem !== null || item.duplicate || item.line === null) return "";
    const wanted = item.line;
    const exact = open.find((line) => line.id === wanted) ?? open.find((line) => line.id.toLowerCase() === wanted.toLowerCase());
    if (exact) return exact.id;
    const own = offer.lines.find((line) => line.id === wanted);
    return creatable(own) ? newLineTarget(own.id) : "";
  });
}

// The lines an item may be given beyond the project's: the package's creatable lines that its
// items name and the project has not got, as "+" targets.
export function newLineChoices(offer: Pick<PackageInspection, "items" | "lines">, lines: readonly ScriptLine[]): string[] {
  const named = new Set(offer.items.map((item) => item.line));
  const held = new Set(uncutLines(lines).map((line) => line.id.toLowerCase()));
  return offer.lines.filter((line) => named.has(line.id) && creatable(line) && !held.has(line.id.toLowerCase())).map((line) => newLineTarget(line.id));
}

const wordChar = /[A-Za-z0-9]/;

// Whether `id` stands in `name` as a whole word: no ASCII letter or digit right before or
// after it (both lower-case already).
function holdsWord(name: string, id: string): boolean {
  for (let at = name.indexOf(id); at >= 0; at = name.indexOf(id, at + 1)) {
    const before = name[at - 1];
    const after = name[at + id.length];
    if ((before === undefined || !wordChar.test(before)) && (after === undefined || !wordChar.test(after))) return true;
  }
  return false;
}

const stem = (file: string) => file.replace(/\.[^.]*$/, "");

// A folder's files by name: the longest line id found in the name as a whole word; two
// different ids of that length leave the file without a line.
export function matchByName(items: readonly InspectItem[], lines: readonly ScriptLine[]): string[] {
  const open = uncutLines(lines);
  return items.map((item) => {
    if (item.problem !== null) return "";
    const name = stem(item.name).toLowerCase();
    let best = "";
    let tied = false;
    for (const line of open) {
      const id = line.id.toLowerCase();
      if (id.length < best.length || !holdsWord(name, id)) continue;
      if (id.length > best.length) {
        best = line.id;
        tied = false;
      } else if (id !== best.toLowerCase()) {
        tied = true;
      }
    }
    return tied ? "" : best;
  });
}

// Names in natural number order, case and accents ignored.
const collator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
export const naturalOrder = (a: string, b: string) => collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);

// A folder's files in order: the readable files, sorted by name, take the uncut lines of the
// role (every role when empty) in script order.
export function matchInOrder(items: readonly InspectItem[], lines: readonly ScriptLine[], role: string): string[] {
  const targets = uncutLines(lines).filter((line) => role === "" || line.roleId === role);
  const order = items
    .map((item, index) => ({ item, index }))
    .filter(({ item }) => item.problem === null)
    .sort((a, b) => naturalOrder(a.item.name, b.item.name));
  const out = items.map(() => "");
  order.forEach(({ index }, k) => {
    if (k < targets.length) out[index] = targets[k].id;
  });
  return out;
}

export type MatchBy = "name" | "order";

export function matchOffer(offer: PackageInspection, lines: readonly ScriptLine[], by: MatchBy, role: string): string[] {
  if (offer.kind === "package") return matchPackage(offer, lines);
  return by === "name" ? matchByName(offer.items, lines) : matchInOrder(offer.items, lines, role);
}
