import { describe, expect, it } from "vitest";
import { firstFocus, nudgeStart, stepFocus } from "../../../src/components/timeline/clip_keys";
import { layoutLanes } from "../../../src/components/timeline/geometry";
import { PeakPyramid } from "../../../src/components/timeline/peaks";
import { dragFade, dragGain, envAt, insertPoint, movePoint } from "../../../src/components/timeline/shapes";
import { dragWindow, snapMove, snapTargets, snapTime, type SnapContext } from "../../../src/components/timeline/snapping";
import type { Clip, Lane } from "../../../src/components/timeline/types";

const clip = (id: string, at: number, dur: number, extra: Partial<Clip> = {}): Clip => ({ id, at, dur, label: id, color: "#fff", ...extra });
// 100 px/s at 25 fps: the snap distance of 8 px is 0.08 s.
const context = (targets: number[], alt = false): SnapContext => ({ targets, scale: 100, fps: 25, alt });

describe("timeline snapping", () => {
  it("takes the playhead, the other clips' edges and the mark, sorted", () => {
    const lanes: Lane[] = [{ id: "a", label: "A", h: 26, clips: [clip("x", 4, 1), clip("own", 1, 1)] }];
    expect(snapTargets(lanes, "own", 2.5, [7, 8])).toEqual([2.5, 4, 5, 7, 8]);
  });

  it.each([
    ["within 8 px of a target", 5.07, [5], false, 5],
    ["beyond it: a whole frame", 5.1, [5], false, 5.08],
    ["the nearer of two", 5.5, [5.45, 5.57], false, 5.45],
    ["with Alt exactly as it is", 5.07, [5], true, 5.07],
    ["no targets: a whole frame", 1.013, [], false, 1],
  ])("a time %s", (_name, t, targets, alt, expected) => {
    expect(snapTime(t, context(targets, alt)).t).toBeCloseTo(expected, 9);
  });

  it("a move keeps the closer of its start's and end's snaps", () => {
    expect(snapMove(2.05, 1, context([2, 3.02])).t).toBeCloseTo(2.02);
    expect(snapMove(2.01, 1, context([2, 3.06])).t).toBeCloseTo(2);
    expect(snapMove(2.3, 1, context([3.35])).t).toBeCloseTo(2.35);
  });
});

describe("timeline window drags", () => {
  it.each([
    // part, delta, alt, expected [start, end]
    ["the end onto its start stops a frame after it", "b", -3, false, [10, 10.04]],
    ["the start past its end stops a frame before it", "a", 5, false, [11.96, 12]],
    ["Alt leaves the end unrounded", "b", 0.0137, true, [10, 12.0137]],
    ["the end without Alt is a whole frame", "b", 0.0137, false, [10, 12]],
    ["the body keeps its length inside the film", "body", 100, false, [58, 60]],
    ["the body stops at the film's start", "body", -20, false, [0, 2]],
    ["the end stops at the film's end", "b", 100, false, [10, 60]],
  ])("%s", (_name, part, delta, alt, [start, end]) => {
    const edit = dragWindow(part as "a" | "b" | "body", 10, 12, delta as number, 60, context([], alt as boolean));
    expect(edit.start).toBeCloseTo(start, 9);
    expect(edit.end).toBeCloseTo(end, 9);
  });
});

describe("timeline clip shapes and envelopes", () => {
  it.each([
    ["up a whole lane is +42 dB, clamped", 0, -1000, false, 12],
    ["down 20 px of a 46 px lane", 0, 20, false, -21],
    ["a tenth with Shift, in 0.5 dB steps", 0, -20, true, 2],
    ["never below −30", -25, 1000, false, -30],
  ])("a gain drag %s", (_name, from, dy, fine, db) => {
    expect(dragGain(from, dy, 46, fine)).toBe(db);
  });

  it("a fade stays within the clip less the other fade, in milliseconds", () => {
    const shape = { db: 0, fadeIn: 0.5, fadeOut: 1 };
    expect(dragFade(shape, "fadeIn", 9.5, 10)).toBe(9);
    expect(dragFade(shape, "fadeOut", 0.12345, 10)).toBe(0.123);
    expect(dragFade(shape, "fadeIn", -1, 10)).toBe(0);
  });

  it("an envelope point moves between its neighbours in 0.5 dB steps, 0.1 with Shift", () => {
    const points: [number, number][] = [[1, 0], [2, -6], [3, 0]];
    expect(movePoint(points, 1, 5, -6.3, false)[1]).toEqual([2.999, -6.5]);
    const fine = movePoint(points, 1, 0, -6.34, true)[1];
    expect(fine[0]).toBeCloseTo(1.001);
    expect(fine[1]).toBeCloseTo(-6.3);
  });

  it("pressing on the line inserts a point at the line's level to 0.1 dB", () => {
    const inserted = insertPoint([[0, 0], [3, -10]], 1);
    expect(inserted).toEqual({ points: [[0, 0], [1, -3.3], [3, -10]], index: 1 });
    expect(envAt(inserted.points, 10)).toBe(-10);
  });
});

describe("timeline keyboard", () => {
  const lanes: Lane[] = [
    { id: "a", label: "A", h: 26, clips: [clip("a1", 0, 1), clip("a2", 5, 1), clip("a3", 9, 1)] },
    { id: "empty", label: "E", h: 26, clips: [] },
    { id: "b", label: "B", h: 26, clips: [clip("b1", 4, 1, { selected: true }), clip("b2", 8, 1)] },
  ];
  const { boxes } = layoutLanes(lanes);

  it("focuses the selected clip first, else the first clip", () => {
    expect(firstFocus(boxes)).toEqual({ lane: 2, clip: 0 });
    expect(firstFocus(layoutLanes([{ id: "a", label: "A", h: 26, clips: [clip("x", 1, 1)] }]).boxes)).toEqual({ lane: 0, clip: 0 });
    expect(firstFocus(layoutLanes([]).boxes)).toBeNull();
  });

  it.each([
    ["next", { lane: 0, clip: 1 }, { lane: 0, clip: 2 }],
    ["next at the lane's end stays", { lane: 0, clip: 2 }, { lane: 0, clip: 2 }],
    ["prev", { lane: 0, clip: 1 }, { lane: 0, clip: 0 }],
    ["first", { lane: 0, clip: 2 }, { lane: 0, clip: 0 }],
    ["last", { lane: 0, clip: 0 }, { lane: 0, clip: 2 }],
    ["down: skips the empty lane, nearest start", { lane: 0, clip: 2 }, { lane: 2, clip: 1 }],
    ["up: the nearest start above", { lane: 2, clip: 0 }, { lane: 0, clip: 1 }],
    ["up from the top lane stays", { lane: 0, clip: 0 }, { lane: 0, clip: 0 }],
  ])("%s", (name, from, to) => {
    expect(stepFocus(boxes, from, name.split(/[ :]/)[0] as "next")).toEqual(to);
  });

  it.each([
    ["a window a frame later", clip("w", 10, 2, { drag: "window" }), 1, 10.04],
    ["a window stops at the film's end less its length", clip("w", 57.9, 2, { drag: "window" }), 10, 58],
    ["a window stops at 0", clip("w", 0.1, 2, { drag: "window" }), -10, 0],
    ["a moving clip is not held", clip("m", 0.1, 2, { drag: "move" }), -10, -0.3],
    ["a fixed clip does not move", clip("f", 1, 1), 1, null],
  ])("a nudge: %s", (_name, which, frames, at) => {
    const moved = nudgeStart(which, frames, 25, 60);
    if (at === null) expect(moved).toBeNull();
    else expect(moved).toBeCloseTo(at, 9);
  });
});

describe("timeline peak pyramid", () => {
  const values = Array.from({ length: 1000 }, (_, i) => ((i * 7919) % 1000) / 1000 - 0.5);
  const pyramid = new PeakPyramid(values);
  const brute = (from: number, to: number) => Math.max(0, ...values.slice(from, to).map(Math.abs));

  it.each([[0, 1000], [3, 4], [1, 999], [17, 530], [511, 513], [998, 1000], [250, 251]])("the peak of [%s, %s) equals the values' own", (from, to) => {
    expect(pyramid.peak(from, to)).toBeCloseTo(brute(from, to), 6);
  });

  it("reduces per pixel column; a column inside one value reads that value", () => {
    const columns = pyramid.columns(0, 0.5, 10);
    expect(columns.length).toBe(10);
    columns.forEach((peak, c) => expect(peak).toBeCloseTo(brute(c * 100, c * 100 + 100), 6));
    expect(pyramid.columns(1, 0.001, 1)[0]).toBeCloseTo(Math.abs(values[200]), 6);
  });
});
