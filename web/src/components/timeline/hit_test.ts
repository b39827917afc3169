// What lies under the pointer, from the topmost clip down.
import { HEADER_W, OVERVIEW_H, RULER_H, rowTop, visibleClips, type LaneBox } from "./geometry";
import { envAt, envY, gainY } from "./shapes";
import type { Clip } from "./types";
import { scaleOf, timeAt, xOf, type View } from "./view_scale";

export type ClipPart = "a" | "b" | "body" | "move" | "fixed" | "fadeIn" | "fadeOut" | "gain";

export type Hit =
  | { kind: "ruler" }
  | { kind: "overview" }
  | { kind: "header"; box: LaneBox }
  | { kind: "clip"; box: LaneBox; clip: Clip; index: number; part: ClipPart }
  | { kind: "env"; box: LaneBox; point: number | null; line: boolean }
  | { kind: "lane"; box: LaneBox | null };

const EDGE_PX = 6;
const CLIP_SLACK_PX = 4;
const FADE_PX = 5;
const GAIN_PX = 4;
const POINT_PX = 5;
const LINE_PX = 4;

// Shapes show on lanes at least 26 px high and clips at least 24 px wide.
export const shapeShows = (box: LaneBox, widthPx: number) => box.lane.h >= 26 && widthPx >= 24;

function clipPart(box: LaneBox, clip: Clip, x: number, y: number, top: number, view: View): ClipPart {
  const x0 = xOf(view, clip.at);
  const x1 = xOf(view, clip.at + clip.dur);
  const shape = clip.shape;
  if (shape && shapeShows(box, x1 - x0)) {
    const scale = scaleOf(view);
    if (y - top <= 10) {
      if (Math.abs(x - (x0 + shape.fadeIn * scale)) <= FADE_PX) return "fadeIn";
      if (Math.abs(x - (x1 - shape.fadeOut * scale)) <= FADE_PX) return "fadeOut";
    }
    if (Math.abs(y - gainY(shape.db, top, box.lane.h)) <= GAIN_PX) return "gain";
  }
  if (clip.drag === "window") {
    const toStart = Math.abs(x - x0);
    const toEnd = Math.abs(x - x1);
    if (toStart <= EDGE_PX || toEnd <= EDGE_PX) return toStart <= toEnd ? "a" : "b";
    return "body";
  }
  return clip.drag === "move" ? "move" : "fixed";
}

// `y` is in content coordinates (the lanes' vertical scroll already added); `viewY` is the
// pointer's height in the canvas, `height` the canvas height.
export function hitTest(boxes: readonly LaneBox[], view: View, x: number, y: number, viewY: number, height: number): Hit {
  if (viewY < RULER_H) return { kind: "ruler" };
  if (viewY >= height - OVERVIEW_H) return { kind: "overview" };
  const box = boxes.find((b) => y >= b.top && y < b.top + b.height) ?? null;
  if (!box) return { kind: "lane", box: null };
  if (x < HEADER_W) return { kind: "header", box };
  const slack = CLIP_SLACK_PX / scaleOf(view);
  const t = timeAt(view, x);
  const [first, last] = visibleClips(box, t - slack, t + slack);
  for (let i = last - 1; i >= first; i--) {
    const clip = box.clips[i];
    const top = rowTop(box, box.rowOf[i]);
    if (y < top || y >= top + box.lane.h) continue;
    if (x < xOf(view, clip.at) - CLIP_SLACK_PX || x > xOf(view, clip.at + clip.dur) + CLIP_SLACK_PX) continue;
    return { kind: "clip", box, clip, index: i, part: clipPart(box, clip, x, y, top, view) };
  }
  const env = box.lane.env;
  if (env) {
    const point = env.points.findIndex(([pt, db]) => Math.hypot(xOf(view, pt) - x, envY(db, box.top, box.height) - y) <= POINT_PX);
    if (point >= 0) return { kind: "env", box, point, line: false };
    if (Math.abs(envY(envAt(env.points, t), box.top, box.height) - y) <= LINE_PX) return { kind: "env", box, point: null, line: true };
  }
  return { kind: "lane", box };
}
