// The edit document of one opened take: its edit list and the undo and redo stacks of whole
// lists, at most 200 undo steps with the oldest dropped.
import type { Edit } from "../bridge/project_records";

export type { Edit };

export interface EditDoc {
  edits: Edit[];
  past: Edit[][];
  future: Edit[][];
}

export const undoSteps = 200;

export const newDoc = (edits: Edit[] = []): EditDoc => ({ edits: edits.map((edit) => ({ ...edit })), past: [], future: [] });

// The list becomes `next`; the one before is one undo step.
export function pushEdits(doc: EditDoc, next: Edit[]): void {
  doc.past.push(doc.edits);
  if (doc.past.length > undoSteps) doc.past.splice(0, doc.past.length - undoSteps);
  doc.edits = next;
  doc.future = [];
}

export function undoDoc(doc: EditDoc): boolean {
  const last = doc.past.pop();
  if (!last) return false;
  doc.future.push(doc.edits);
  doc.edits = last;
  return true;
}

export function redoDoc(doc: EditDoc): boolean {
  const next = doc.future.pop();
  if (!next) return false;
  doc.past.push(doc.edits);
  doc.edits = next;
  return true;
}

export type EditOp = Edit["op"];

export interface EditValues {
  gain: number;
  breath: number;
  heal: number;
}

const dbRanges: Record<"gain" | "breath" | "heal", [number, number]> = { gain: [-48, 24], breath: [-48, 0], heal: [-48, 0] };
export const dbRange = (op: "gain" | "breath" | "heal") => dbRanges[op];

const round4 = (value: number) => Math.round(value * 1e4) / 1e4;
const clampDb = (op: "gain" | "breath" | "heal", db: number) => Math.min(Math.max(Math.round(db), dbRanges[op][0]), dbRanges[op][1]);

export const minEditSeconds = 0.001;

// The edit of an operation over the selection, or null when the selection is too short or a
// repair has no band.
export function makeEdit(op: EditOp, sel: [number, number] | null, band: [number, number] | null, values: EditValues): Edit | null {
  if (!sel || sel[1] - sel[0] < minEditSeconds) return null;
  const from = round4(sel[0]);
  const to = round4(sel[1]);
  if (op === "gain" || op === "breath") return { op, from, to, db: clampDb(op, values[op]) };
  if (op === "heal") {
    if (!band) return null;
    return { op, from, to, lo: Math.round(band[0]), hi: Math.round(band[1]), db: clampDb("heal", values.heal) };
  }
  return { op, from, to };
}
