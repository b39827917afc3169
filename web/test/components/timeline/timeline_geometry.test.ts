import { describe, expect, it } from "vitest";
import { assignRows, contentSize, layoutLanes, visibleClips } from "../../../src/components/timeline/geometry";
import { hitTest } from "../../../src/components/timeline/hit_test";
import { tickStep } from "../../../src/components/timeline/ruler";
import type { Clip, Lane } from "../../../src/components/timeline/types";
import { fitScale, followPlayhead, zoomAround, zoomBy, zoomTo, type View } from "../../../src/components/timeline/view_scale";

const clip = (id: string, at: number, dur: number, extra: Partial<Clip> = {}): Clip => ({ id, at, dur, label: id, color: "#fff", ...extra });

describe("timeline rows and lanes", () => {
  it.each([
    ["one ending exactly at the other's start shares a row", [clip("a", 0, 1), clip("b", 1, 1)], 1, [0, 0]],
    ["a 2 ms overlap takes a second row", [clip("a", 0, 1.002), clip("b", 1, 1)], 2, [0, 1]],
    ["an overlap within the tolerance shares", [clip("a", 0, 1.0005), clip("b", 1, 1)], 1, [0, 0]],
    ["the first free row is reused", [clip("a", 0, 5), clip("b", 1, 1), clip("c", 2.5, 1)], 2, [0, 1, 1]],
    ["no clips: one row", [], 1, []],
  ])("%s", (_name, clips, rows, rowOf) => {
    const assigned = assignRows(clips as Clip[]);
    expect(assigned.rows).toBe(rows);
    expect([...assigned.rowOf]).toEqual(rowOf);
  });

  it("stacks lanes of h × rows + rows − 1 px a pixel apart below the ruler", () => {
    const lanes: Lane[] = [
      { id: "w", label: "W", h: 26, clips: [clip("a", 0, 2), clip("b", 1, 2)] },
      { id: "s", label: "S", h: 48 },
    ];
    const { boxes, contentHeight } = layoutLanes(lanes);
    expect(boxes.map((b) => [b.top, b.height])).toEqual([[25, 53], [79, 48]]);
    expect(contentHeight).toBe(53 + 1 + 48);
    expect(contentSize(contentHeight)).toBe(25 + 102 + 10);
  });

  it.each([
    ["without long clips only those in the span", [clip("b", 10, 1), clip("c", 20, 1), clip("d", 30, 1)], ["c"]],
    ["a long earlier clip and those after it", [clip("long", 0, 100), clip("b", 10, 1), clip("c", 20, 1), clip("d", 30, 1)], ["long", "b", "c"]],
    ["nothing after the last clip", [clip("b", 10, 1)], []],
  ])("finds the clips reaching into 19–25 s: %s", (_name, clips, ids) => {
    const { boxes } = layoutLanes([{ id: "w", label: "W", h: 26, clips: clips as Clip[] }]);
    const [first, last] = visibleClips(boxes[0], 19, 25);
    expect(boxes[0].clips.slice(first, last).map((c) => c.id)).toEqual(ids);
  });
});

describe("timeline zoom", () => {
  const view: View = { width: 1084, dur: 100, zoom: 0, scroll: 0 };

  it("fits the whole length into the lanes' width", () => {
    expect(fitScale(view)).toBe(10);
  });

  it("zooming out at the fit does nothing; in by 1.5 and out again returns to zoom 0", () => {
    expect(zoomBy(view, 1 / 1.5, 30)).toEqual({ zoom: 0, scroll: 0 });
    const zoomed = zoomBy(view, 1.5, 30);
    expect(zoomed.zoom).toBeCloseTo(15);
    expect(zoomBy({ ...view, ...zoomed }, 1 / 1.5, 30)).toEqual({ zoom: 0, scroll: 0 });
  });

  it("keeps the time under the pointer and clamps the scale to 2000 px/s", () => {
    const zoomed = zoomAround(view, 40, 50, 584);
    expect(zoomed.zoom).toBe(40);
    expect(zoomed.scroll + (584 - 84) / 40).toBeCloseTo(50);
    expect(zoomAround(view, 1e6, 50, 584).zoom).toBe(2000);
  });

  it("shows a span in 1/1.3 of the width, starting 15 % of it before the span", () => {
    const zoomed = zoomTo(view, 40, 42);
    expect(zoomed.zoom).toBeCloseTo(1000 / 2.6);
    expect(zoomed.scroll).toBeCloseTo(40 - 0.3);
    expect(zoomTo(view, 10, 10.1).zoom).toBeCloseTo(1000 / 0.65);
  });

  it.each([
    ["inside the view: stays", 15, null],
    ["beyond 92 %: the playhead goes to 10 %", 19.5, 19.5 - 1],
    ["before the view: the same", 5, 4],
  ])("a zoomed view follows the playhead %s", (_name, now, scroll) => {
    expect(followPlayhead({ ...view, zoom: 100, scroll: 10 }, now as number)).toBe(scroll);
  });
});

describe("timeline ruler", () => {
  it.each([
    // px/s, label width, step
    [2000, 60, 1 / 25],
    [500, 60, 5 / 25],
    [100, 60, 1],
    [10, 60, 10],
    [0.5, 60, 300],
    [0.01, 60, 3 * 3600],
  ])("at %s px/s with %s px labels the step is %s s", (scale, width, step) => {
    expect(tickStep(scale, 25, width)).toBeCloseTo(step);
  });
});

describe("timeline hit testing", () => {
  const view: View = { width: 1084, dur: 100, zoom: 0, scroll: 0 };
  const lanes: Lane[] = [
    { id: "w", label: "W", h: 40, clips: [clip("win", 10, 5, { drag: "window" }), clip("fixed", 40, 5)] },
    { id: "m", label: "M", h: 40, clips: [clip("mix", 60, 10, { drag: "move", shape: { db: 0, fadeIn: 1, fadeOut: 2 } })] },
    { id: "e", label: "E", h: 40, env: { points: [[10, 0], [90, -12]] } },
  ];
  const { boxes } = layoutLanes(lanes);
  const hit = (x: number, y: number) => {
    const found = hitTest(boxes, view, x, y, y, 300);
    if (found.kind === "clip") return `${found.clip.id}:${found.part}`;
    if (found.kind === "env") return `env:${found.point ?? (found.line ? "line" : "")}`;
    if (found.kind === "header" || found.kind === "lane") return `${found.kind}:${found.box?.lane.id ?? ""}`;
    return found.kind;
  };

  it.each([
    ["the ruler", 500, 10, "ruler"],
    ["the overview strip", 500, 295, "overview"],
    ["a header", 40, 40, "header:w"],
    ["a window's start edge", 186, 40, "win:a"],
    ["within 4 px before the window", 181, 40, "win:a"],
    ["a window's end edge", 232, 40, "win:b"],
    ["a window's body", 210, 40, "win:body"],
    ["a fixed clip", 500, 40, "fixed:fixed"],
    ["empty lane", 700, 40, "lane:w"],
    ["a fade-in handle", 694, 68, "mix:fadeIn"],
    ["a fade-out handle", 764, 68, "mix:fadeOut"],
    ["the gain line (0 dB)", 730, 66 + 40 * (12 / 42), "mix:gain"],
    ["a moving clip's body", 730, 100, "mix:move"],
    ["an envelope point", 184, 107 + 40 * (12 / 60), "env:0"],
    ["an envelope line", 584, 107 + 40 * ((12 + 6) / 60), "env:line"],
    ["off the envelope", 584, 108, "lane:e"],
  ])("%s", (_name, x, y, expected) => {
    expect(hit(x, y)).toBe(expected);
  });
});
