// Which tips a level sees, in which order, and which comes next over the features used.
import { tips, type Tip } from "./tables";

export type Level = "" | "new" | "pro";

// Beginners (and a user who has not said) get every tip but the "pro" ones in table order;
// experienced users the "pro" ones first, then the shared ones.
export function tipList(level: Level): Tip[] {
  if (level !== "pro") return tips.filter((tip) => tip.for !== "pro");
  return [...tips.filter((tip) => tip.for === "pro"), ...tips.filter((tip) => tip.for === "all")];
}

// The next tip from `from` in `direction`, skipping those whose feature was used; when every
// tip is used, the plain neighbour. A tip not in the list starts before the first one going
// forward and at the first one going back.
export function nextTip(list: Tip[], from: string, direction: 1 | -1, used: readonly string[]): Tip | null {
  const n = list.length;
  if (n === 0) return null;
  const at = list.findIndex((tip) => tip.id === from);
  const start = at >= 0 ? at : direction === 1 ? -1 : 0;
  const wrap = (i: number) => ((i % n) + n) % n;
  for (let step = 1; step <= n; step++) {
    const candidate = list[wrap(start + direction * step)];
    if (candidate.used === null || !used.includes(candidate.used)) return candidate;
  }
  return list[wrap(start + direction)];
}
