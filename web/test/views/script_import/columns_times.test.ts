import { describe, expect, it } from "vitest";
import { columnLetters, detectHeader, guessColumns } from "../../../src/views/script_import/columns";
import { readTime } from "../../../src/views/script_import/times";

const mapOf = (rows: string[][], header = detectHeader(rows)) => {
  const map = guessColumns(rows, header);
  return Object.fromEntries(Object.entries(map).filter(([, c]) => c >= 0));
};

describe("header and columns", () => {
  it.each([
    ["Ukrainian words", [["№", "Роль", "Текст"], ["1", "Олена", "Добрий день, пане."], ["2", "Петро", "Ну й спека сьогодні!"]], true, { id: 0, role: 1, text: 2 }],
    ["English words with optional blanks", [["Cue ID", "Character", "TC In", "TimeOut", "Dialogue", "Notes"], ["A1", "ANNA", "00:00:01:00", "00:00:02:00", "Hello there.", "softly"]], true, { id: 0, role: 1, in: 2, out: 3, text: 4, note: 5 }],
    ["original and pronunciation", [["Original text", "Переклад", "Вимова"], ["Hi", "Привіт", "при-ВІТ"]], true, { source: 0, text: 1, pron: 2 }],
    ["no header: number by values, longest column the text", [["1", "Олена", "Добрий день, пане, як ся маєте?"], ["2", "Петро", "Ну й спека сьогодні, правда?"], ["3", "Олена", "Правда."]], false, { id: 0, text: 2 }],
    ["no header: times by their colons", [["00:00:01,000", "00:00:02,500", "Перша репліка"], ["00:00:03,000", "00:00:04,000", "Друга"]], false, { in: 0, out: 1, text: 2 }],
    ["a single row is never a header", [["Text"]], false, { text: 0 }],
  ])("%s", (_name, rows, header, map) => {
    expect(detectHeader(rows)).toBe(header);
    expect(mapOf(rows)).toEqual(map);
  });

  it("takes role, note, source and pronunciation only from a header", () => {
    const rows = [["Олена", "Добрий день, пане, як ся маєте?", "тихо"], ["Петро", "Ну й спека сьогодні!", "голосно"]];
    expect(Object.keys(mapOf(rows))).toEqual(["text"]);
  });

  it.each([[0, "A"], [25, "Z"], [26, "AA"], [27, "AB"], [701, "ZZ"], [702, "AAA"]])("column %i is %s", (i, name) => {
    expect(columnLetters(i)).toBe(name);
  });
});

describe("reading times", () => {
  it.each([
    ["seconds", "12", 0, 25, 12],
    ["seconds with a decimal comma", "1,5", 0, 25, 1.5],
    ["seconds less the origin", "3605", 3600, 25, 5],
    ["minutes and seconds", "01:30", 0, 25, 90],
    ["clock time with a fraction", "00:01:02.25", 0, 25, 62.25],
    ["subtitle time with a comma", "00:00:01,500", 0, 25, 1.5],
    ["frames at 25 from origin 01:00:00:00", "01:00:10:12", 3600, 25, 10.48],
    ["frames from origin 10:00:00:00", "10:00:00:05", 36000, 25, 0.2],
    ["drop frame at 29.97 before the hour", "00:59:59;29", 0, 29.97, 107891 / 29.97],
    ["drop frame skipping a minute's first labels", "00:01:00;02", 0, 29.97, 1800 / 29.97],
    ["drop frame at the tenth minute", "00:10:00;00", 0, 29.97, 17982 / 29.97],
    ["';' at 25 counts every frame", "00:00:01;10", 0, 25, 1.4],
    ["non-drop at 29.97", "00:01:00:00", 0, 29.97, 1800 / 29.97],
    ["drop frame from origin 01:00:00;00", "01:00:01;00", 3600, 29.97, 30 / 29.97],
  ])("%s: %s", (_name, cell, origin, fps, seconds) => {
    expect(readTime(cell, origin, fps)).toBeCloseTo(seconds, 9);
  });

  it.each([
    ["minutes above 59", "75:00"],
    ["seconds above 59", "00:00:61"],
    ["a label that drop frame skips", "00:01:00;00"],
    ["frames at the nominal rate", "00:00:01:25"],
    ["frames without hours", "01:02:03;4".slice(3)],
    ["words", "soon"],
    ["four-digit hours", "1000:00:00"],
  ])("%s is unreadable", (_name, cell) => {
    expect(readTime(cell, 0, cell.includes(";") ? 29.97 : 25)).toBeNull();
  });
});
