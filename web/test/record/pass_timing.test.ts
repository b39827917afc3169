import { describe, expect, it } from "vitest";
import { assembleCue, partSegments, type RolledPart } from "../../src/record/pass_punch";
import { coverTiming, coversOf, liveCoverIndex, passEnd, takeNumberAfter } from "../../src/record/pass_timing";
import { line } from "./pass_rig";

const lines = [line("A", 1, 2), line("B", 3, 4, "R2"), line("C", 5, 6), { ...line("D", 7, 8), cut: 1 }, line("E", 9, 10), line("F", 11, 12)];

describe("the lines a run covers", () => {
  it.each([
    ["one line", 0, null, false, ["A"]],
    ["to the selection's end, the current role only, no cut lines", 0, "E", false, ["A", "C", "E"]],
    ["a selection ending before the current line", 4, "A", false, ["A", "C", "E"]],
    ["keep rolling takes every later line of the role", 2, null, true, ["C", "E", "F"]],
    ["a line of another role", 1, "F", false, ["B"]],
  ] as const)("%s", (_, current, end, rolling, ids) => {
    expect(coversOf(lines, current, end, 25, rolling).map((cover) => cover.id)).toEqual(ids);
  });

  it("gives the live cover by the middle of the gaps, and each later cover its own timing", () => {
    const covers = coversOf(lines, 0, "E", 25, false);
    expect([3.49, 3.5, 7.49, 7.5].map((t) => liveCoverIndex(covers, t))).toEqual([0, 1, 1, 2]);
    const first = { ws: 1, len: 1, beat: 0.625, pre: 3, beeps: true, leader: true };
    expect(coverTiming(first, covers, 0)).toBe(first);
    expect(coverTiming(first, covers, 1)).toEqual({ ws: 5, len: 1, beat: 0.625, pre: 1.5, beeps: false, leader: false });
  });
});

describe("take numbers and the end of a pass", () => {
  it("numbers a take one past the largest among the takes and the trash of its line", () => {
    const takes = [{ file: "L1-t2.wav", seconds: 1, n: 2 }, { file: "L10-t9.wav", seconds: 1, n: 9 }];
    const trash = [{ file: "L1-t5.wav", seconds: 1, n: 5 }];
    expect(takeNumberAfter("L1", [takes, trash])).toBe(6);
    expect(takeNumberAfter("L2", [takes, trash])).toBe(1);
  });

  it.each([
    ["a line", { rolling: false, duration: 60, covers: [], we: 12, punch: -Infinity, postroll: 1.2 }, 13.2],
    ["a punch point after the window", { rolling: false, duration: 60, covers: [], we: 12, punch: 14, postroll: 1.2 }, 15.2],
    ["a run", { rolling: false, duration: 60, covers: [{ id: "A", ix: 0, ws: 1, we: 2 }, { id: "B", ix: 1, ws: 3, we: 20 }], we: 2, punch: -Infinity, postroll: 1 }, 21],
    ["keep rolling", { rolling: true, duration: 60, covers: [{ id: "A", ix: 0, ws: 1, we: 2 }], we: 2, punch: -Infinity, postroll: 1 }, 61],
  ] as const)("%s", (_, options, end) => {
    expect(passEnd({ ...options, covers: [...options.covers] })).toBeCloseTo(end, 9);
  });
});

const part = (at: number, punch: number, seconds: number, value: number): RolledPart => ({
  capture: `c${value}`, journaled: Promise.resolve(true), at, punch, pcm: new Float32Array(seconds * 100).fill(value), sr: 100, take: Promise.resolve(null),
});

describe("the punch-in cue", () => {
  it("lets each part win from its punch point, drops pieces under 0.05 s and fades out the last 10 ms (one sample at 100 Hz)", () => {
    const parts = [part(0, -Infinity, 10, 1), part(3, 5, 6, 2), part(4, 5.02, 6, 3)];
    expect(partSegments(parts)).toEqual([
      { part: 0, from: 0, to: 5 },
      { part: 2, from: 5.02, to: 10 },
    ]);
    const cue = assembleCue(parts, 4, 8)!;
    expect(cue.at).toBe(4);
    expect(cue.pcm.length).toBe(400);
    expect([cue.pcm[0], cue.pcm[99], cue.pcm[100], cue.pcm[101], cue.pcm[102], cue.pcm[398]]).toEqual([1, 1, 0, 0, 3, 3]);
    expect(cue.pcm[399]).toBe(0);
  });
});
