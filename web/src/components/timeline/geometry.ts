// The timeline's fixed sizes, its rows inside lanes and the layout of the lanes.
import type { Clip, Lane } from "./types";

export const RULER_H = 24;
export const LANE_TOP = 25;
export const HEADER_W = 84;
export const OVERVIEW_H = 10;
export const SNAP_PX = 8;
export const ROW_TOLERANCE = 0.001;
export const MAX_SCALE = 2000;

// The row of each clip (clips by start): the first row whose last clip ends at or before
// the clip's start (within the tolerance), else a new one.
export function assignRows(clips: readonly Clip[]): { rows: number; rowOf: Int32Array } {
  const rowOf = new Int32Array(clips.length);
  const ends: number[] = [];
  clips.forEach((clip, i) => {
    let row = ends.findIndex((end) => end <= clip.at + ROW_TOLERANCE);
    if (row < 0) row = ends.push(0) - 1;
    ends[row] = clip.at + clip.dur;
    rowOf[i] = row;
  });
  return { rows: Math.max(1, ends.length), rowOf };
}

// One lane as drawn: its clips by start with their rows, where it sits and how high it is,
// and the running greatest end of its clips for finding the visible ones.
export interface LaneBox {
  lane: Lane;
  clips: Clip[];
  rowOf: Int32Array;
  rows: number;
  top: number;
  height: number;
  endsUpTo: Float64Array;
}

export const laneHeight = (h: number, rows: number) => h * rows + (rows - 1);

export function layoutLanes(lanes: readonly Lane[]): { boxes: LaneBox[]; contentHeight: number } {
  let top = LANE_TOP;
  const boxes = lanes.map((lane) => {
    const clips = [...(lane.clips ?? [])].sort((a, b) => a.at - b.at);
    const { rows, rowOf } = assignRows(clips);
    const endsUpTo = new Float64Array(clips.length);
    let greatest = -Infinity;
    clips.forEach((clip, i) => (endsUpTo[i] = greatest = Math.max(greatest, clip.at + clip.dur)));
    const box: LaneBox = { lane, clips, rowOf, rows, top, height: laneHeight(lane.h, rows), endsUpTo };
    top += box.height + 1;
    return box;
  });
  const contentHeight = boxes.length === 0 ? 0 : top - 1 - LANE_TOP;
  return { boxes, contentHeight };
}

// The height the parent may give the timeline by default.
export const contentSize = (contentHeight: number) => LANE_TOP + contentHeight + OVERVIEW_H;

// The first index whose value is above the limit in a rising array.
function firstAbove(values: ArrayLike<number>, limit: number, strict: boolean): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (strict ? values[mid] > limit : values[mid] >= limit) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The clips of a lane that reach into [t0, t1]: indices [first, last).
export function visibleClips(box: LaneBox, t0: number, t1: number): [number, number] {
  const first = firstAbove(box.endsUpTo, t0, false);
  let lo = first;
  let hi = box.clips.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (box.clips[mid].at > t1) hi = mid;
    else lo = mid + 1;
  }
  return [first, Math.max(first, lo)];
}

export const rowTop = (box: LaneBox, row: number) => box.top + row * (box.lane.h + 1);
