// Which row of a script grid names the columns, and which column feeds which field.

export const fields = ["text", "role", "id", "in", "out", "note", "source", "pron"] as const;
export type Field = (typeof fields)[number];
export type ColumnMap = Record<Field, number>;

// Header words of each field; a blank inside a word is optional.
const headerWords: Record<Field, string[]> = {
  text: ["текст", "репліка", "репліки", "діалог", "слова", "переклад", "text", "dialog", "dialogue", "line", "lines", "subtitle", "subtitles", "translation"],
  role: ["роль", "ролі", "персонаж", "герой", "хто", "role", "character", "char", "speaker"],
  id: ["№", "#", "номер", "ід", "id", "no", "no.", "cue", "cue id", "line id"],
  in: ["початок", "від", "tc in", "in", "start", "time in", "таймкод", "timecode", "tc"],
  out: ["кінець", "до", "tc out", "out", "end", "time out"],
  note: ["примітка", "примітки", "коментар", "підказка", "ремарка", "note", "notes", "comment", "remark", "remarks"],
  source: ["оригінал", "джерело", "мова оригіналу", "source", "original", "original text"],
  pron: ["вимова", "наголос", "наголоси", "транскрипція", "pronunciation", "pron"],
};

const escape = (word: string) => word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const patterns = Object.fromEntries(
  fields.map((field) => [field, new RegExp(`^(?:${headerWords[field].map((w) => escape(w).replaceAll(" ", " ?")).join("|")})$`, "iu")]),
) as Record<Field, RegExp>;

export const headerMatches = (field: Field, cell: string | undefined): boolean => patterns[field].test((cell ?? "").trim());

export function detectHeader(rows: string[][]): boolean {
  return rows.length > 1 && rows[0].some((cell) => fields.some((field) => headerMatches(field, cell)));
}

const idLike = /^(?:\p{L}{0,3}|#|№)[-_.]?\d{1,6}\p{L}?$/u;
const timeLike = /\d:\d/;
const sampleRows = 50;

// Whether more than 80 % of a column's non-empty sampled cells pass a test.
function mostly(sample: string[][], column: number, test: (cell: string) => boolean): boolean {
  const cells = sample.map((row) => (row[column] ?? "").trim()).filter((cell) => cell !== "");
  return cells.length > 0 && cells.filter(test).length > 0.8 * cells.length;
}

export function guessColumns(rows: string[][], header: boolean): ColumnMap {
  const map = Object.fromEntries(fields.map((field) => [field, -1])) as ColumnMap;
  const head = header ? rows[0] : [];
  const sample = rows.slice(header ? 1 : 0, (header ? 1 : 0) + sampleRows);
  const width = Math.max(head.length, ...sample.map((row) => row.length), 0);
  const columns = Array.from({ length: width }, (_, c) => c);
  const free = (c: number) => !Object.values(map).includes(c);

  if (header)
    for (const field of fields) {
      const found = columns.find((c) => free(c) && headerMatches(field, head[c]));
      if (found !== undefined) map[field] = found;
    }

  const idColumns = columns.filter((c) => free(c) && mostly(sample, c, (cell) => idLike.test(cell)));
  if (map.id < 0 && idColumns.length > 0) map.id = idColumns[0];

  const timeColumns = columns.filter((c) => free(c) && mostly(sample, c, (cell) => timeLike.test(cell)));
  if (map.in < 0 && timeColumns.length > 0) map.in = timeColumns.shift()!;
  if (map.out < 0 && timeColumns.length > 0) map.out = timeColumns.shift()!;

  if (map.text < 0) {
    const rowsCounted = Math.max(1, sample.length);
    const weight = (c: number) => sample.reduce((sum, row) => sum + [...(row[c] ?? "").trim()].length, 0) / rowsCounted;
    const candidates = columns.filter((c) => free(c) && !idColumns.includes(c));
    candidates.sort((a, b) => weight(b) - weight(a) || a - b);
    map.text = candidates[0] ?? -1;
  }
  return map;
}

// "A" … "Z", "AA", "AB" …
export function columnLetters(index: number): string {
  let name = "";
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
  return name;
}
