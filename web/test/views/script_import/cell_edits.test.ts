import { describe, expect, it } from "vitest";
import { changeCells, undoCells, type CellChange, type EditedLine } from "../../../src/views/script_import/cell_edits";
import type { CellEdit } from "../../../src/views/script_import/drafts";
import { trackName } from "../../../src/views/script_import/script_sheet";

// Rows: id, role, text.
const rows = [
  ["1", "Анна", "Добрий день."],
  ["2", "Борис", "Як справи?"],
  ["3", "Борис", "Добре."],
];
const columns = { text: 2, role: 1 };

describe("cell edits", () => {
  it.each<[string, Record<number, CellEdit>, EditedLine, CellChange, Record<number, CellEdit> | null]>([
    ["a new text is kept", {}, { row: 0 }, { text: "  Добрий вечір. " }, { 0: { text: "Добрий вечір." } }],
    ["the file's own text removes the override", { 0: { text: "Інше" } }, { row: 0 }, { text: "Добрий день." }, {}],
    ["an empty text removes the override", { 0: { text: "Інше", role: "Віра" } }, { row: 0 }, { text: " " }, { 0: { role: "Віра" } }],
    ["a text equal to the file's records nothing", {}, { row: 0 }, { text: "Добрий день." }, null],
    ["a merged line's text stands on its first row", {}, { row: 1, also: [2] }, { text: "Як справи? Добре." }, { 1: { text: "Як справи? Добре." }, 2: { gone: true } }],
    ["a role edit applies to every merged row", {}, { row: 1, also: [2] }, { role: "Віра" }, { 1: { role: "Віра" }, 2: { role: "Віра" } }],
    ["an empty role is an override meaning no role", {}, { row: 0 }, { role: "" }, { 0: { role: "" } }],
    ["the file's role removes the override", { 0: { role: "Віра" } }, { row: 0 }, { role: "Анна" }, {}],
    ["removing marks the line's rows gone", { 1: { text: "Так" } }, { row: 1, also: [2] }, { gone: true }, { 1: { text: "Так", gone: true }, 2: { gone: true } }],
  ])("%s", (_, before, line, change, after) => {
    const edits = new Map(Object.entries(before).map(([row, edit]) => [Number(row), edit]));
    const batch = changeCells(edits, rows, columns, line, change);
    if (after === null) {
      expect(batch).toBeNull();
      expect(Object.fromEntries(edits)).toEqual(before);
      return;
    }
    expect(Object.fromEntries(edits)).toEqual(after);
    undoCells(edits, batch!);
    expect(Object.fromEntries(edits)).toEqual(before);
  });

  it("undoes batches one at a time, newest first", () => {
    const edits = new Map<number, CellEdit>();
    const first = changeCells(edits, rows, columns, { row: 0 }, { text: "Раз" })!;
    const second = changeCells(edits, rows, columns, { row: 0 }, { text: "Два" })!;
    undoCells(edits, second);
    expect(edits.get(0)).toEqual({ text: "Раз" });
    undoCells(edits, first);
    expect(edits.size).toBe(0);
  });
});

describe("subtitle track names", () => {
  it.each([
    [{ name: "0.srt", label: "srt", language: "en", title: "Forced", file: false }, "SRT · English · Forced"],
    [{ name: "1.ass", label: "film.uk.ass", language: "uk", title: "", file: true }, "film.uk.ass · file next to the video · Ukrainian"],
    [{ name: "2.srt", label: "srt", language: "", title: "", file: false }, "SRT"],
  ])("%o reads %s", (track, shown) => expect(trackName(track)).toBe(shown));
});
