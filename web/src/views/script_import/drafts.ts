// From the grid to draft rows: empty and unreadable cells counted, the user's cell edits,
// signs and songs left out, short pauses joined, long rows split.
import { maxLineText } from "../../model/script_model";
import type { ColumnMap } from "./columns";
import { readTime } from "./times";

export interface DraftRow {
  row: number;
  id: string;
  role: string;
  text: string;
  note: string;
  source: string;
  pron: string;
  at: number | null;
  end: number | null;
  style: string;
  part?: number;
  also?: number[];
}

export interface CellEdit {
  text?: string;
  role?: string;
  gone?: boolean;
}

export interface DraftOptions {
  header: boolean;
  map: ColumnMap;
  origin: number;
  tcFps: number;
  edits: Map<number, CellEdit>;
  dropSigns: boolean;
  merge: boolean;
}

export interface DraftCounts {
  empty: number;
  bad: number;
  removed: number;
  signs: number;
  songs: number;
  merged: number;
  split: number;
}

export const mergeGap = 0.3;
const length = (text: string) => [...text].length;

const songStyle = /^(?:op|ed)(?!\p{L})|song|kara|lyric|opening|ending|пісн/iu;
const signStyle = /sign|title|note|caption|screen|надпис|титр/iu;
const notes = /^[♪♫]|[♪♫]$/u;

export function signOrSong(row: DraftRow): "song" | "sign" | null {
  if (songStyle.test(row.style) || notes.test(row.text)) return "song";
  return signStyle.test(row.style) ? "sign" : null;
}

export function buildDrafts(rows: string[][], options: DraftOptions): { drafts: DraftRow[]; counts: DraftCounts } {
  const { map, header, origin, tcFps, edits } = options;
  const counts: DraftCounts = { empty: 0, bad: 0, removed: 0, signs: 0, songs: 0, merged: 0, split: 0 };
  const styleColumn = header ? rows[0].findIndex((cell) => cell.trim() === "Style") : -1;
  const cell = (row: string[], column: number) => (column < 0 ? "" : (row[column] ?? "").trim());
  let drafts: DraftRow[] = [];
  rows.forEach((cells, index) => {
    if (header && index === 0) return;
    const text = cell(cells, map.text);
    if (text === "") return void counts.empty++;
    const time = (column: number) => {
      const value = cell(cells, column);
      return value === "" ? { time: null, bad: false } : { time: readTime(value, origin, tcFps), bad: readTime(value, origin, tcFps) === null };
    };
    const start = time(map.in);
    const end = time(map.out);
    if (start.bad || end.bad) counts.bad++;
    drafts.push({
      row: index,
      id: cell(cells, map.id),
      role: cell(cells, map.role),
      text,
      note: cell(cells, map.note),
      source: cell(cells, map.source),
      pron: cell(cells, map.pron),
      at: start.time,
      end: end.time,
      style: styleColumn < 0 ? "" : cell(cells, styleColumn),
    });
  });

  drafts = drafts.filter((draft) => {
    const edit = edits.get(draft.row);
    if (edit?.gone) return void counts.removed++, false;
    if (edit?.text !== undefined) draft.text = edit.text;
    if (edit?.role !== undefined) draft.role = edit.role;
    return true;
  });

  if (options.dropSigns)
    drafts = drafts.filter((draft) => {
      const kind = signOrSong(draft);
      if (kind === "song") counts.songs++;
      if (kind === "sign") counts.signs++;
      return kind === null;
    });

  if (options.merge) drafts = joinShortPauses(drafts, counts);
  return { drafts: drafts.flatMap((draft) => splitLong(draft, counts)), counts };
}

function joinShortPauses(drafts: DraftRow[], counts: DraftCounts): DraftRow[] {
  const joined: DraftRow[] = [];
  for (const draft of drafts) {
    const last = joined.at(-1);
    const text = last ? `${last.text} ${draft.text}` : "";
    if (
      last &&
      last.role === draft.role &&
      last.end !== null &&
      last.at !== null &&
      draft.at !== null &&
      draft.at >= last.at &&
      draft.at - last.end <= mergeGap + 1e-9 &&
      length(text) <= maxLineText
    ) {
      last.text = text;
      last.end = draft.end ?? last.end;
      last.also = [...(last.also ?? []), draft.row];
      counts.merged++;
    } else {
      joined.push({ ...draft });
    }
  }
  return joined;
}

const sentenceEnd = /[.!?…]/u;
const pause = /[,;:]/u;
const blank = /\s/u;

// Where to cut a text of more than 2000 characters: after a sentence end, else a comma,
// semicolon or colon, else any word, that a blank follows.
function cutAt(chars: string[]): number {
  const low = Math.floor(maxLineText / 3) + 1;
  for (const wanted of [sentenceEnd, pause, /\S/u]) {
    for (let cut = maxLineText; cut >= low; cut--)
      if (blank.test(chars[cut] ?? "") && wanted.test(chars[cut - 1])) return cut;
  }
  return maxLineText;
}

function splitLong(draft: DraftRow, counts: DraftCounts): DraftRow[] {
  let chars = [...draft.text];
  if (chars.length <= maxLineText) return [draft];
  counts.split++;
  const pieces: string[] = [];
  while (chars.length > maxLineText) {
    const cut = cutAt(chars);
    pieces.push(chars.slice(0, cut).join("").trim());
    chars = chars.slice(cut);
  }
  pieces.push(chars.join("").trim());
  const kept = pieces.filter((piece) => piece !== "");
  const total = kept.reduce((sum, piece) => sum + length(piece), 0);
  const timed = draft.at !== null && draft.end !== null && draft.end > draft.at;
  let done = 0;
  return kept.map((text, part) => {
    const piece: DraftRow = { ...draft, text, part };
    if (timed) {
      const span = draft.end! - draft.at!;
      piece.at = draft.at! + (span * done) / total;
      done += length(text);
      piece.end = draft.at! + (span * done) / total;
    } else if (part > 0) {
      piece.at = null;
      piece.end = null;
    }
    return piece;
  });
}
