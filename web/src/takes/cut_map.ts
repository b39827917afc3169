// The cuts of an edit list as merged ranges, and times mapped between the source take and
// the cut result.
import type { Edit } from "../bridge/project_records";

export type Range = [number, number];

// The cut edits sorted by start, overlapping or touching ones merged.
export function cutRanges(edits: readonly Edit[]): Range[] {
  const cuts = edits.filter((edit) => edit.op === "cut").map((edit): Range => [edit.from, edit.to]).sort((a, b) => a[0] - b[0]);
  const merged: Range[] = [];
  for (const [from, to] of cuts) {
    const last = merged.at(-1);
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  return merged;
}

// A source time in the cut result: less every cut wholly before it; inside a cut, the cut's start.
export function toCut(t: number, ranges: readonly Range[]): number {
  let removed = 0;
  for (const [from, to] of ranges) {
    if (to <= t) removed += to - from;
    else if (from <= t) return from - removed;
    else break;
  }
  return t - removed;
}

// A time of the cut result back in the source: plus, cut by cut, each cut that starts at or
// before it.
export function fromCut(t: number, ranges: readonly Range[]): number {
  let at = t;
  for (const [from, to] of ranges) {
    if (from <= at) at += to - from;
    else break;
  }
  return at;
}
