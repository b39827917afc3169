// A conform to a new cut: every line not already cut is looked up in the shift ranges by its
// window's start and moved, kept as cut, removed or left; the takes of moved lines move with
// them. The plan is pure: the dialog shows its counts and the store applies it whole.
import { sortLines, type ScriptLine, type TakeMeta } from "../model/script_model";
import { shiftsAt, shiftTable, type ShiftRange } from "./shift_lookup";

export interface ConformInput {
  lines: readonly ScriptLine[];
  ranges: readonly ShiftRange[];
  edl: boolean; // the ranges came from an edit decision list: lines outside them left the cut
  rev: number; // the new revision
  last: number; // the film's frame count
  hasTakes: (line: string) => boolean; // takes or trashed takes
  takesOf: (line: string) => readonly string[];
  meta: (take: string) => TakeMeta | undefined;
}

export interface ConformCounts {
  moved: number;
  takes: number;
  cut: number;
  removed: number;
  outside: number;
  twice: number;
}

export interface ConformPlan {
  lines: ScriptLine[]; // the script's new lines, sorted by window
  moves: Map<string, number>; // line id → its actual move in frames
  movedTakes: string[];
  removed: string[]; // ids of lines removed
  counts: ConformCounts;
}

const clamp = (value: number, lo: number, hi: number) => Math.min(Math.max(value, lo), hi);

export function planConform(input: ConformInput): ConformPlan {
  const table = shiftTable(input.ranges);
  const last = Math.max(1, input.last);
  const counts: ConformCounts = { moved: 0, takes: 0, cut: 0, removed: 0, outside: 0, twice: 0 };
  const moves = new Map<string, number>();
  const removed: string[] = [];
  const lines: ScriptLine[] = [];
  for (const line of input.lines) {
    if (line.cut !== undefined) {
      lines.push(line);
      continue;
    }
    const [start, end] = line.window;
    const shifts = shiftsAt(table, start);
    if (shifts.length > 1) counts.twice++;
    if (shifts.length === 0 && input.edl) {
      if (input.hasTakes(line.id)) {
        lines.push({ ...line, cut: input.rev });
        counts.cut++;
      } else {
        removed.push(line.id);
        counts.removed++;
      }
      continue;
    }
    const shift = shifts[0] ?? 0;
    if (shift === 0) {
      lines.push(line);
      continue;
    }
    const length = end - start;
    const wanted = start + shift;
    const first = clamp(wanted, 0, last - 1);
    const next = clamp(first + length, first + 1, last);
    if (first !== wanted || next !== first + length) counts.outside++;
    const moved: ScriptLine = { ...line, window: [first, next], rev: input.rev, was: { window: [start, end] } };
    if (line.deadline !== undefined) moved.deadline = clamp(line.deadline + shift, next, last);
    lines.push(moved);
    moves.set(line.id, first - start);
    counts.moved++;
  }
  const movedTakes = [...moves.keys()].flatMap((id) => input.takesOf(id).filter((take) => typeof input.meta(take)?.filmStart === "number"));
  counts.takes = movedTakes.length;
  return { lines: sortLines(lines), moves, movedTakes, removed, counts };
}

// Whether the conform would change anything.
export const conformChanges = (counts: ConformCounts) => counts.moved + counts.cut + counts.removed > 0;

// Moves a take's film position (and its measured one, when it has one) with its line.
export function moveTake(meta: TakeMeta, frames: number, fps: number): void {
  const seconds = frames / fps;
  if (typeof meta.filmStart === "number") meta.filmStart += seconds;
  if (typeof meta.measured === "number") meta.measured += seconds;
}
