// Giving a selected piece of a take to another line: the edit list with the two cuts around
// the piece, the film position the source take's edits keep, and the lines offered.
import type { Edit } from "../bridge/project_records";
import type { ScriptLine, TakeMeta } from "../model/script_model";
import { cutRanges } from "./cut_map";

export type { Edit };

export const minPieceSeconds = 0.05;
const round4 = (value: number) => Math.round(value * 1e4) / 1e4;

// The list plus a cut from 0 to the piece (when it starts after 0) and one from the piece to
// the take's end (when it ends before it); null when the piece is too short.
export function pieceEdits(edits: readonly Edit[], sel: [number, number], length: number): Edit[] | null {
  if (sel[1] - sel[0] < minPieceSeconds) return null;
  const list = [...edits];
  if (sel[0] > 0) list.push({ op: "cut", from: 0, to: round4(sel[0]) });
  if (sel[1] < length) list.push({ op: "cut", from: round4(sel[1]), to: round4(length) });
  return list;
}

// The source take's film position: the opened take's film start, less the first cut when the
// opened take is an edit that started with a cut from 0.
export function editOrigin(opened: TakeMeta | undefined, openedStart: number): number {
  if (opened?.kind !== "edit" || !Array.isArray(opened.edits)) return openedStart;
  const first = cutRanges(opened.edits)[0];
  return first && Math.abs(first[0]) < 1e-5 ? openedStart - first[1] : openedStart;
}

export interface GiveTarget {
  id: string;
  label: string;
}

const shown = (line: ScriptLine) => {
  const words = line.text.replaceAll("\u0301", "");
  const chars = [...words];
  return `${line.id}  ${chars.length > 44 ? chars.slice(0, 43).join("") + "…" : words}`;
};

// The next 12 lines and the 3 before the current one, cut lines left out.
export function giveTargets(lines: readonly ScriptLine[], current: number): GiveTarget[] {
  const live = (line: ScriptLine) => line.cut === undefined;
  const before = lines.slice(0, Math.max(current, 0)).filter(live).slice(-3);
  const after = lines.slice(current + 1).filter(live).slice(0, 12);
  return [...before, ...after].map((line) => ({ id: line.id, label: shown(line) }));
}
