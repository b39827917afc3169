// The shifts of a new cut over the frames of the old one. Ranges may overlap, so a frame can
// lie in several: they are kept sorted by their start with a running maximum of their ends,
// and a lookup walks back from the last range starting at or before the frame only while an
// earlier range can still reach it.
import type { EdlRange } from "../bridge/command_records";

export type ShiftRange = EdlRange; // frames of the old cut, from ≤ frame < to; shift in frames

export interface ShiftTable {
  ranges: ShiftRange[]; // sorted by `from`
  reach: number[]; // reach[i]: the largest `to` of ranges 0…i
}

export function shiftTable(ranges: readonly ShiftRange[]): ShiftTable {
  const sorted = [...ranges].sort((a, b) => a.from - b.from);
  const reach: number[] = [];
  for (const [i, range] of sorted.entries()) reach.push(Math.max(range.to, i > 0 ? reach[i - 1] : -Infinity));
  return { ranges: sorted, reach };
}

// The shifts of every range holding the frame, in order of their start.
export function shiftsAt(table: ShiftTable, frame: number): number[] {
  const { ranges, reach } = table;
  let lo = 0;
  let hi = ranges.length; // the first range starting after the frame
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ranges[mid].from <= frame) lo = mid + 1;
    else hi = mid;
  }
  const found: number[] = [];
  for (let i = lo - 1; i >= 0 && reach[i] > frame; i--) if (ranges[i].to > frame) found.push(ranges[i].shift);
  return found.reverse();
}
