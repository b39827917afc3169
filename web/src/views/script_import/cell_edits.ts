// The user's edits of the preview's cells. An edit keeps only what differs from the file,
// and every change that alters something pushes the changed rows' previous edits as one
// batch for "Undo edit".
import type { CellEdit } from "./drafts";

export type EditBatch = Map<number, CellEdit | undefined>;

// The line being edited: its first row and the rows merged into it.
export interface EditedLine {
  row: number;
  also?: number[];
}

export type CellChange = { text: string } | { role: string } | { gone: true };

// The file's cell of a column, trimmed; an unmapped column reads empty.
const cellOf = (rows: string[][], row: number, column: number) => (column < 0 ? "" : (rows[row]?.[column] ?? "").trim());

const same = (a: CellEdit | undefined, b: CellEdit | undefined) => JSON.stringify(a ?? {}) === JSON.stringify(b ?? {});

function withField(edit: CellEdit | undefined, key: keyof CellEdit, value: string | boolean | undefined): CellEdit | undefined {
  const next: CellEdit = { ...edit };
  if (value === undefined) delete next[key];
  else (next as Record<string, unknown>)[key] = value;
  return Object.keys(next).length === 0 ? undefined : next;
}

// Applies a change to the line's rows; answers the batch to undo it, or null when nothing
// changed.
export function changeCells(
  edits: Map<number, CellEdit>,
  rows: string[][],
  columns: { text: number; role: number },
  line: EditedLine,
  change: CellChange,
): EditBatch | null {
  const all = [line.row, ...(line.also ?? [])];
  const wanted = new Map<number, CellEdit | undefined>();
  if ("text" in change) {
    const typed = change.text.trim();
    const keep = typed === "" || typed === cellOf(rows, line.row, columns.text) ? undefined : typed;
    wanted.set(line.row, withField(edits.get(line.row), "text", keep));
    // A merged line's new text stands on its first row alone.
    for (const row of line.also ?? []) wanted.set(row, withField(edits.get(row), "gone", true));
  } else if ("role" in change) {
    const typed = change.role.trim();
    for (const row of all) wanted.set(row, withField(edits.get(row), "role", typed === cellOf(rows, row, columns.role) ? undefined : typed));
  } else {
    for (const row of all) wanted.set(row, withField(edits.get(row), "gone", true));
  }
  const batch: EditBatch = new Map();
  for (const [row, edit] of wanted) {
    if (same(edits.get(row), edit)) continue;
    batch.set(row, edits.get(row));
    if (edit) edits.set(row, edit);
    else edits.delete(row);
  }
  return batch.size > 0 ? batch : null;
}

export function undoCells(edits: Map<number, CellEdit>, batch: EditBatch): void {
  for (const [row, edit] of batch) {
    if (edit) edits.set(row, edit);
    else edits.delete(row);
  }
}
