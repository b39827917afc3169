// The shift lookup over overlapping ranges and the conform's outcomes for lines and takes.
import { describe, expect, it } from "vitest";
import { conformChanges, moveTake, planConform, type ConformInput } from "../../src/revisions/conform";
import { shiftsAt, shiftTable } from "../../src/revisions/shift_lookup";
import type { ScriptLine, TakeMeta } from "../../src/model/script_model";

describe("the shift lookup", () => {
  const overlapping = shiftTable([{ from: 150, to: 300, shift: -5 }, { from: 100, to: 200, shift: 10 }]);
  it.each([
    [99, []],
    [100, [10]],
    [160, [10, -5]],
    [199, [10, -5]],
    [200, [-5]],
    [250, [-5]],
    [300, []],
  ])("at frame %i finds the shifts %j in order of the ranges' starts", (frame, shifts) => {
    expect(shiftsAt(overlapping, frame)).toEqual(shifts);
  });

  it("walks back past a short range to a long one that still covers the frame", () => {
    const table = shiftTable([{ from: 0, to: 1000, shift: 1 }, { from: 10, to: 20, shift: 2 }, { from: 30, to: 40, shift: 3 }]);
    expect(shiftsAt(table, 500)).toEqual([1]);
    expect(shiftsAt(table, 35)).toEqual([1, 3]);
    expect(shiftsAt(shiftTable([]), 5)).toEqual([]);
  });
});

const line = (id: string, window: [number, number], extra: Partial<ScriptLine> = {}): ScriptLine => ({ id, text: id, window, ...extra });

function conform(lines: ScriptLine[], parts: Partial<ConformInput> = {}, takes: Record<string, string[]> = {}, meta: Record<string, TakeMeta> = {}) {
  return planConform({
    lines, ranges: [], edl: false, rev: 3, last: 1000,
    hasTakes: (id) => (takes[id] ?? []).length > 0,
    takesOf: (id) => takes[id] ?? [],
    meta: (file) => meta[file],
    ...parts,
  });
}

describe("a conform", () => {
  it("moves a line in an overlap by the first range and counts it, one past it by the second", () => {
    const plan = conform([line("A", [160, 180]), line("B", [250, 270])], {
      ranges: [{ from: 100, to: 200, shift: 10 }, { from: 150, to: 300, shift: -5 }],
    });
    expect(plan.lines.map((l) => [l.id, l.window, l.rev, l.was])).toEqual([
      ["A", [170, 190], 3, { window: [160, 180] }],
      ["B", [245, 265], 3, { window: [250, 270] }],
    ]);
    expect(plan.counts).toMatchObject({ moved: 2, twice: 1, outside: 0 });
    expect([...plan.moves]).toEqual([["A", 10], ["B", -5]]);
  });

  it("with an EDL cuts an uncovered line with takes and removes one without; manual ranges leave both", () => {
    const lines = [line("T", [10, 20]), line("N", [30, 40]), line("M", [500, 520])];
    const ranges = [{ from: 400, to: 600, shift: 25 }];
    const takes = { T: ["T-t1.wav"] };
    const byEdl = conform(lines, { ranges, edl: true }, takes);
    expect(byEdl.lines.map((l) => [l.id, l.cut, l.window])).toEqual([["T", 3, [10, 20]], ["M", undefined, [525, 545]]]);
    expect(byEdl.removed).toEqual(["N"]);
    expect(byEdl.counts).toMatchObject({ moved: 1, cut: 1, removed: 1 });
    const byHand = conform(lines, { ranges }, takes);
    expect(byHand.lines.map((l) => [l.id, l.cut, l.window])).toEqual([["T", undefined, [10, 20]], ["N", undefined, [30, 40]], ["M", undefined, [525, 545]]]);
    expect(byHand.counts).toMatchObject({ moved: 1, cut: 0, removed: 0 });
  });

  it("keeps a line already cut where it is", () => {
    const plan = conform([line("C", [10, 20], { cut: 2 })], { ranges: [{ from: 0, to: 100, shift: 5 }], edl: true });
    expect(plan.lines).toEqual([line("C", [10, 20], { cut: 2 })]);
    expect(conformChanges(plan.counts)).toBe(false);
  });

  it("places a line shifted before frame 0 at 0 with its length, and one past the end at the edge", () => {
    const plan = conform([line("A", [10, 30]), line("B", [900, 980], { deadline: 990 })], {
      ranges: [{ from: 0, to: 100, shift: -50 }, { from: 800, to: 1000, shift: 60 }],
    });
    expect(plan.lines.map((l) => [l.id, l.window, l.deadline])).toEqual([["A", [0, 20], undefined], ["B", [960, 1000], 1000]]);
    expect(plan.counts.outside).toBe(2);
    expect([...plan.moves]).toEqual([["A", -10], ["B", 60]]);
  });

  it("leaves lines under a shift of 0 as they are and sorts the result by window", () => {
    const plan = conform([line("A", [10, 30]), line("B", [50, 60])], { ranges: [{ from: 0, to: 40, shift: 0 }, { from: 40, to: 100, shift: -45 }] });
    expect(plan.lines.map((l) => [l.id, l.window, l.rev])).toEqual([["B", [5, 15], 3], ["A", [10, 30], undefined]]);
  });

  it("moves the takes with a film position, and their measured position when they have one", () => {
    const meta: Record<string, TakeMeta> = { "A-t1.wav": { filmStart: 4, measured: 3.9 }, "A-t2.wav": { filmStart: null }, "A-t3.wav": { filmStart: 4.2 } };
    const plan = conform([line("A", [100, 150])], { ranges: [{ from: 0, to: 200, shift: 50 }] }, { A: ["A-t1.wav", "A-t2.wav", "A-t3.wav"] }, meta);
    expect(plan.movedTakes).toEqual(["A-t1.wav", "A-t3.wav"]);
    expect(plan.counts.takes).toBe(2);
    for (const file of plan.movedTakes) moveTake(meta[file], plan.moves.get("A")!, 25);
    expect(meta).toEqual({ "A-t1.wav": { filmStart: 6, measured: 5.9 }, "A-t2.wav": { filmStart: null }, "A-t3.wav": { filmStart: 6.2 } });
  });

  it("conformed twice with the same ranges moves twice, its old window the one before the second", () => {
    const ranges = [{ from: 0, to: 500, shift: 20 }];
    const once = conform([line("A", [100, 150])], { ranges });
    const twice = conform(once.lines, { ranges, rev: 4 });
    expect(twice.lines[0]).toMatchObject({ window: [140, 190], rev: 4, was: { window: [120, 170] } });
  });
});
