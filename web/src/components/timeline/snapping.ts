// Where a dragged time lands: on the nearest snap target within 8 px, else on a whole frame;
// with Alt exactly where the pointer is.
import { SNAP_PX } from "./geometry";
import type { Lane } from "./types";

export interface Snapped {
  t: number;
  target: number | null; // the snap target it landed on
}

export interface SnapContext {
  targets: number[]; // sorted
  scale: number;
  fps: number;
  alt: boolean;
}

// The playhead, the starts and ends of every clip but the dragged one, the mark's edges.
export function snapTargets(lanes: readonly Lane[], skipClip: string | null, now: number, mark: [number, number] | null): number[] {
  const targets = [now];
  for (const lane of lanes)
    for (const clip of lane.clips ?? []) if (clip.id !== skipClip) targets.push(clip.at, clip.at + clip.dur);
  if (mark) targets.push(mark[0], mark[1]);
  return targets.sort((a, b) => a - b);
}

function nearest(targets: number[], t: number): number | null {
  let lo = 0;
  let hi = targets.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (targets[mid] < t) lo = mid + 1;
    else hi = mid;
  }
  const before = targets[lo - 1];
  const after = targets[lo];
  if (before === undefined) return after ?? null;
  if (after === undefined) return before;
  return t - before <= after - t ? before : after;
}

export function snapTime(t: number, context: SnapContext): Snapped {
  if (context.alt) return { t, target: null };
  const near = nearest(context.targets, t);
  if (near !== null && Math.abs(near - t) * context.scale <= SNAP_PX) return { t: near, target: near };
  return { t: Math.round(t * context.fps) / context.fps, target: null };
}

// A moved clip: both its edges snap, the closer snap wins; without one, the start is rounded.
export function snapMove(at: number, dur: number, context: SnapContext): Snapped {
  const start = snapTime(at, context);
  const end = snapTime(at + dur, context);
  if (end.target !== null && (start.target === null || Math.abs(end.t - (at + dur)) < Math.abs(start.t - at)))
    return { t: end.t - dur, target: end.target };
  return start;
}

export interface WindowEdit {
  start: number;
  end: number;
  target: number | null;
}

// A window being dragged by a part: the body keeps its length inside 0 … dur; an edge stays
// a frame away from the other one.
export function dragWindow(part: "a" | "b" | "body", start: number, end: number, delta: number, dur: number, context: SnapContext): WindowEdit {
  const frame = 1 / context.fps;
  if (part === "body") {
    const length = end - start;
    const moved = snapMove(start + delta, length, context);
    const at = Math.min(Math.max(0, moved.t), Math.max(0, dur - length));
    return { start: at, end: at + length, target: moved.target };
  }
  if (part === "a") {
    const snapped = snapTime(start + delta, context);
    return { start: Math.min(Math.max(0, snapped.t), end - frame), end, target: snapped.target };
  }
  const snapped = snapTime(end + delta, context);
  return { start, end: Math.max(Math.min(dur, snapped.t), start + frame), target: snapped.target };
}
