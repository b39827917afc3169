import { describe, expect, it } from "vitest";
import { fields, type ColumnMap } from "../../../src/views/script_import/columns";
import { buildDrafts, type CellEdit, type DraftRow } from "../../../src/views/script_import/drafts";
import { autoOrigin, placeWindows } from "../../../src/views/script_import/placement";

const map = (over: Partial<ColumnMap>): ColumnMap => ({ ...(Object.fromEntries(fields.map((f) => [f, -1])) as ColumnMap), ...over });
// Subtitle-like rows: start, end, style, role, text.
const subtitleMap = map({ in: 0, out: 1, role: 3, text: 4 });
const head = ["Start", "End", "Style", "Role", "Text"];
const options = (over: Partial<Parameters<typeof buildDrafts>[1]> = {}) => ({
  header: true, map: subtitleMap, origin: 0, tcFps: 25, edits: new Map<number, CellEdit>(), dropSigns: true, merge: false, ...over,
});
const draftsOf = (rows: string[][], over = {}) => buildDrafts([head, ...rows], options(over));

describe("signs and songs", () => {
  it.each([
    ["OP style", "OP", "la la", "song"],
    ["ED2 style", "ED2", "la la", "song"],
    ["op_ style", "op_main", "la", "song"],
    ["Opening style", "Opening", "la", "song"],
    ["karaoke style", "Kara-FX", "la", "song"],
    ["Ukrainian song style", "Пісня", "ла", "song"],
    ["a note at the start of the text", "Default", "♪ la la", "song"],
    ["a note at the end of the text", "Default", "la la ♫", "song"],
    ["Sign style", "Sign", "EXIT", "sign"],
    ["titles", "Titles", "Київ, 1986", "sign"],
    ["Ukrainian sign style", "Надписи", "ВИХІД", "sign"],
    ["a word that starts like op", "Operator", "Hello", "kept"],
    ["dialogue", "Default", "Hello", "kept"],
  ])("%s", (_name, style, text, kind) => {
    const { drafts, counts } = draftsOf([["1", "2", style, "", text]]);
    expect(drafts.length === 1 ? "kept" : counts.songs === 1 ? "song" : counts.signs === 1 ? "sign" : "?").toBe(kind);
  });

  it("keeps them when told to", () => {
    expect(draftsOf([["1", "2", "Sign", "", "EXIT"]], { dropSigns: false }).drafts).toHaveLength(1);
  });
});

describe("drafts", () => {
  it("counts empty rows and unreadable times, and places such a row untimed", () => {
    const { drafts, counts } = draftsOf([["1", "2", "", "", ""], ["soon", "75:00", "", "A", "Hello"], ["3", "4", "", "A", "There"]]);
    expect(counts).toMatchObject({ empty: 1, bad: 1 });
    expect(drafts.map((d) => [d.text, d.at, d.end])).toEqual([["Hello", null, null], ["There", 3, 4]]);
  });

  it("applies cell edits and removals before anything else", () => {
    const edits = new Map<number, CellEdit>([[1, { gone: true }], [2, { text: "Змінено", role: "" }]]);
    const { drafts, counts } = draftsOf([["1", "2", "", "A", "Gone"], ["3", "4", "", "A", "Old"]], { edits });
    expect(counts.removed).toBe(1);
    expect(drafts.map((d) => [d.row, d.text, d.role])).toEqual([[2, "Змінено", ""]]);
  });

  it("joins one speaker's subtitles across pauses of 0.3 s at most", () => {
    const rows = [
      ["1", "2", "", "A", "Один"],
      ["2.3", "3", "", "A", "два"],
      ["3.5", "4", "", "A", "три"],
      ["4.1", "5", "", "B", "чотири"],
      ["5.2", "6", "", "B", "п'ять"],
    ];
    const { drafts, counts } = draftsOf(rows, { merge: true });
    expect(drafts.map((d) => [d.text, d.at, d.end, d.also ?? []])).toEqual([
      ["Один два", 1, 3, [2]],
      ["три", 3.5, 4, []],
      ["чотири п'ять", 4.1, 6, [5]],
    ]);
    expect(counts.merged).toBe(2);
  });

  it("does not join when the joined text would pass 2000 characters", () => {
    const long = "а".repeat(1500);
    const { drafts } = draftsOf([["1", "2", "", "A", long], ["2.1", "3", "", "A", long]], { merge: true });
    expect(drafts).toHaveLength(2);
  });

  it("splits a 4500-character row into three lines after sentence ends, sharing the span by length", () => {
    const sentence = "Це речення має рівно сорок символів.... ";
    const text = sentence.repeat(112) + "Кінець.";
    expect([...text].length).toBeGreaterThan(4480);
    const { drafts, counts } = draftsOf([["0", "90", "", "A", text]]);
    expect(counts.split).toBe(1);
    expect(drafts).toHaveLength(3);
    for (const piece of drafts) {
      expect([...piece.text].length).toBeLessThanOrEqual(2000);
      expect(piece.text.endsWith(".")).toBe(true);
    }
    expect(drafts.map((d) => d.part)).toEqual([0, 1, 2]);
    expect(drafts[0].at).toBe(0);
    expect(drafts[2].end).toBeCloseTo(90, 9);
    expect(drafts[1].at).toBeCloseTo(drafts[0].end!, 9);
    const total = drafts.reduce((sum, d) => sum + [...d.text].length, 0);
    expect(drafts[0].end! - drafts[0].at!).toBeCloseTo((90 * [...drafts[0].text].length) / total, 9);
  });

  it("cuts after a comma without sentence ends, and at 2000 without any blank", () => {
    const commas = ("слово, " + "ще ".repeat(60)).repeat(12);
    const first = draftsOf([["", "", "", "", commas]]).drafts;
    expect(first[0].text.endsWith(",")).toBe(true);
    expect(first[1].at).toBeNull();
    const solid = draftsOf([["", "", "", "", "ж".repeat(2500)]]).drafts;
    expect(solid.map((d) => [...d.text].length)).toEqual([2000, 500]);
  });
});

const draft = (at: number | null, end: number | null, text = "Репліка"): DraftRow => ({
  row: 0, id: "", role: "", text, note: "", source: "", pron: "", at, end, style: "",
});

describe("placement", () => {
  it.each([
    ["subtitles from 10:00:05 in a 90-minute film", [36005], 5400, 0, 36000],
    ["a script from 01:00:00 in a 90-minute film whose timecode starts at 01:00:00:00", [3605, 8000], 5400, 3600, 3600],
    ["the film's origin does not fit times before it", [100, 3605], 5400, 3600, 0],
    ["times that fit the film keep origin 0", [5, 4000], 5400, 0, 0],
    ["a start beyond a short film from 01:00:00", [3610], 1800, 0, 3600],
  ])("%s", (_name, starts, filmSeconds, filmOrigin, origin) => {
    expect(autoOrigin(starts.map((at) => draft(at, null)), filmSeconds, filmOrigin)).toBe(origin);
  });

  it("places timed rows, untimed ones after the row before, and counts those outside the film", () => {
    const rows = [draft(1, 2), draft(null, null, "а".repeat(28)), draft(10, null), draft(12, 11), draft(-1, 1), draft(500, 501)];
    const placed = placeWindows(rows, 25, 0, 1000);
    expect(placed.windows).toEqual([
      [25, 50],
      [50, 100],
      [250, 275],
      // Its estimate would pass the next timed start (before the film), so it keeps one frame.
      [300, 301],
      [0, 25],
      [999, 1000],
    ]);
    expect([placed.untimed, placed.outside]).toEqual([1, 2]);
  });

  it("ends an estimated window at the next timed start", () => {
    expect(placeWindows([draft(1, null, "а".repeat(100)), draft(2, 3)], 25, 0, 1000).windows[0]).toEqual([25, 50]);
  });

  it("squeezes untimed rows that do not fit into the end of the film", () => {
    const rows = [draft(null, null, "а".repeat(112)), draft(null, null, "а".repeat(112))];
    const placed = placeWindows(rows, 25, 0, 300);
    expect(placed.windows).toEqual([[0, 150], [150, 300]]);
    expect(placeWindows(rows, 25, 250, 1000).windows).toEqual([[250, 450], [450, 650]]);
  });
});
