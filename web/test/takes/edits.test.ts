import { describe, expect, it } from "vitest";
import type { Edit } from "../../src/bridge/project_records";
import { cutRanges, fromCut, toCut } from "../../src/takes/cut_map";
import { makeEdit, newDoc, pushEdits, redoDoc, undoDoc } from "../../src/takes/edit_doc";
import { editGainAt } from "../../src/takes/edit_gain";
import { editOrigin, giveTargets, pieceEdits } from "../../src/takes/give_piece";

const cut = (from: number, to: number): Edit => ({ op: "cut", from, to });

describe("cut ranges", () => {
  it("merge overlapping and touching cuts and map times both ways", () => {
    const ranges = cutRanges([cut(1.4, 2), { op: "gain", from: 0, to: 3, db: -6 }, cut(1, 1.5), cut(3, 3.5), cut(3.5, 4)]);
    expect(ranges).toEqual([[1, 2], [3, 4]]);
    expect(toCut(2.5, ranges)).toBeCloseTo(1.5, 9);
    expect(fromCut(1.5, ranges)).toBeCloseTo(2.5, 9);
  });

  it.each([
    [0.5, 0.5],
    [1.2, 1], // inside a cut: its start
    [2, 1],
    [3.2, 2], // inside the second cut, less the first
    [5, 3],
  ])("source %s s is %s s in the cut result", (source, cutTime) => {
    expect(toCut(source, cutRanges([cut(1, 2), cut(3, 4)]))).toBeCloseTo(cutTime, 9);
  });

  it.each([
    [0.5, 0.5],
    [1, 2],
    [1.9, 2.9],
    [2, 4],
    [3, 5],
  ])("cut result %s s is source %s s", (cutTime, source) => {
    expect(fromCut(cutTime, cutRanges([cut(1, 2), cut(3, 4)]))).toBeCloseTo(source, 9);
  });
});

describe("the edit document", () => {
  it("reaches back 200 steps after 201 edits, and redoes them all", () => {
    const doc = newDoc();
    for (let n = 0; n < 201; n++) pushEdits(doc, [...doc.edits, cut(n, n + 0.5)]);
    let steps = 0;
    while (undoDoc(doc)) steps++;
    expect([steps, doc.edits.length]).toEqual([200, 1]);
    while (redoDoc(doc)) steps--;
    expect([steps, doc.edits.length]).toEqual([0, 201]);
  });

  it("drops the redo stack on a new step", () => {
    const doc = newDoc();
    pushEdits(doc, [cut(0, 1)]);
    undoDoc(doc);
    pushEdits(doc, [cut(2, 3)]);
    expect(redoDoc(doc)).toBe(false);
    expect(doc.edits).toEqual([cut(2, 3)]);
  });

  const values = { gain: 30, breath: 5, heal: -100 };
  it.each<[string, Parameters<typeof makeEdit>[0], [number, number] | null, [number, number] | null, Edit | null]>([
    ["gain clamps to +24 dB and times to 4 decimals", "gain", [1.23456, 2.5], null, { op: "gain", from: 1.2346, to: 2.5, db: 24 }],
    ["breath clamps to 0 dB", "breath", [1, 2], null, { op: "breath", from: 1, to: 2, db: 0 }],
    ["a repair takes the band, rounded", "heal", [1, 2], [120.4, 3000.6], { op: "heal", from: 1, to: 2, lo: 120, hi: 3001, db: -48 }],
    ["a repair needs a band", "heal", [1, 2], null, null],
    ["a selection under 1 ms is none", "cut", [1, 1.0005], null, null],
    ["no selection", "mute", null, null, null],
    ["a fade in", "fadein", [0, 0.3], null, { op: "fadein", from: 0, to: 0.3 }],
  ])("%s", (_name, op, sel, band, edit) => {
    expect(makeEdit(op, sel, band, values)).toEqual(edit);
  });
});

describe("the waveform's edit gain", () => {
  const list: Edit[] = [
    { op: "fadein", from: 1, to: 2 },
    { op: "gain", from: 3, to: 4, db: -6 },
    { op: "mute", from: 5, to: 6 },
    { op: "fadeout", from: 8, to: 10 },
    cut(2, 2.5),
  ];
  it.each([
    [0.5, 0], // before the fade-in
    [1.5, 0.5],
    [2.2, 1], // a cut leaves it
    [3.5, 10 ** (-6 / 20)],
    [5.5, 0],
    [9.5, 0.25],
    [10, 0], // from the fade-out's end
    [11, 0],
  ])("at %s s is %s", (t, gain) => {
    expect(editGainAt(list, t)).toBeCloseTo(gain, 9);
  });
});

describe("giving a piece", () => {
  it("sends the list with a cut before and after the piece", () => {
    const gain: Edit = { op: "gain", from: 2.5, to: 3, db: -6 };
    expect(pieceEdits([gain], [2, 3.5], 6)).toEqual([gain, cut(0, 2), cut(3.5, 6)]);
    expect(pieceEdits([], [0, 3.5], 6)).toEqual([cut(3.5, 6)]);
    expect(pieceEdits([], [2, 6], 6)).toEqual([cut(0, 2)]);
    expect(pieceEdits([], [2, 2.04], 6)).toBeNull();
  });

  it.each([
    ["a recorded take keeps its film start", { kind: "take" as const }, 12, 12],
    ["an edit that starts with a cut from 0 reaches back by it", { kind: "edit" as const, edits: [cut(3, 4), cut(0, 1.5), cut(1.5, 2)] }, 12, 10],
    ["an edit whose first cut starts later keeps its start", { kind: "edit" as const, edits: [cut(0.5, 1)] }, 12, 12],
    ["an edit without cuts keeps its start", { kind: "edit" as const, edits: [{ op: "mute" as const, from: 0, to: 1 }] }, 12, 12],
  ])("origin: %s", (_name, meta, start, origin) => {
    expect(editOrigin(meta, start)).toBeCloseTo(origin, 9);
  });

  it("offers the 3 lines before and the 12 after, without cut lines, their texts cut to 44 characters", () => {
    const lines = Array.from({ length: 20 }, (_, n) => ({ id: `L${n + 1}`, text: `Текст ${n + 1}`, window: [0, 1] as [number, number], ...(n === 14 ? { cut: 2 } : {}) }));
    lines[5].text = "Наго\u0301лос " + "а".repeat(50);
    const offered = giveTargets(lines, 4).map((target) => target.id);
    expect(offered).toEqual(["L2", "L3", "L4", "L6", "L7", "L8", "L9", "L10", "L11", "L12", "L13", "L14", "L16", "L17", "L18"]);
    expect(giveTargets(lines, 4)[3].label).toBe(`L6  Наголос ${"а".repeat(35)}…`);
    expect(giveTargets(lines.slice(0, 1), 0)).toEqual([]);
  });
});
