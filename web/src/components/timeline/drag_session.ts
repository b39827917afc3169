// One pointer drag on the timeline, from the press to the release: what it shows while it
// runs and the event it ends with, only when something changed.
import type { LaneBox } from "./geometry";
import type { ClipPart } from "./hit_test";
import { dragFade, dragGain, envDb, insertPoint, movePoint } from "./shapes";
import { dragWindow, snapMove, snapTime, type SnapContext } from "./snapping";
import type { Clip, ClipShape, Point } from "./types";

export type DragEnd =
  | { kind: "window"; clip: Clip; start: number; end: number; part: "a" | "b" | "body" }
  | { kind: "move"; box: LaneBox; clip: Clip; seconds: number }
  | { kind: "range"; box: LaneBox; clip: Clip; from: number; to: number }
  | { kind: "shape"; box: LaneBox; clip: Clip; value: Partial<ClipShape> }
  | { kind: "env"; box: LaneBox; points: Point[] };

// What the drag shows: the clip where it would land, a range, a shape or envelope value.
export interface DragShow {
  clipId?: string;
  at?: number;
  dur?: number;
  shape?: ClipShape;
  range?: [number, number];
  points?: Point[];
  laneId?: string; // the lane whose envelope is dragged
  snap: number | null;
}

export interface Pointer {
  t: number; // film time under the pointer
  y: number; // content height
  alt: boolean;
  shift: boolean;
}

const MOVED_EPS = 1e-6;
const MIN_RANGE = 0.05;

export class DragSession {
  show: DragShow = { snap: null };
  private readonly t0: number;
  private readonly y0: number;

  constructor(
    readonly box: LaneBox,
    readonly clip: Clip | null,
    readonly part: ClipPart | "range" | "point" | "line",
    start: Pointer,
    private readonly dur: number,
    private readonly snapping: (alt: boolean) => SnapContext,
    private points: Point[] = [],
    private point = -1,
  ) {
    this.t0 = start.t;
    this.y0 = start.y;
    if (part === "line") {
      const inserted = insertPoint(points, start.t);
      this.points = inserted.points;
      this.point = inserted.index;
      this.show = { points: this.points, laneId: box.lane.id, snap: null };
    }
  }

  get envIndex(): number {
    return this.point;
  }

  update(p: Pointer): void {
    const clip = this.clip;
    const delta = p.t - this.t0;
    const context = this.snapping(p.alt);
    if (this.part === "point" || this.part === "line") {
      const snapped = snapTime(this.points[this.point][0] + delta, context);
      const db = envDb(p.y, this.box.top, this.box.height);
      const moved = movePoint(this.points, this.point, snapped.t, db, p.shift);
      this.show = { points: moved, laneId: this.box.lane.id, snap: snapped.target };
      return;
    }
    if (!clip) return;
    switch (this.part) {
      case "a":
      case "b":
      case "body": {
        const edit = dragWindow(this.part, clip.at, clip.at + clip.dur, delta, this.dur, context);
        this.show = { clipId: clip.id, at: edit.start, dur: edit.end - edit.start, snap: edit.target };
        return;
      }
      case "move": {
        const moved = snapMove(clip.at + delta, clip.dur, context);
        this.show = { clipId: clip.id, at: moved.t, dur: clip.dur, snap: moved.target };
        return;
      }
      case "range": {
        const inside = (t: number) => Math.min(Math.max(t, clip.at), clip.at + clip.dur);
        const a = inside(this.t0);
        const b = inside(snapTime(p.t, context).t);
        this.show = { range: [Math.min(a, b), Math.max(a, b)], snap: null };
        return;
      }
      case "gain": {
        const shape = clip.shape!;
        this.show = { clipId: clip.id, shape: { ...shape, db: dragGain(shape.db, p.y - this.y0, this.box.lane.h, p.shift) }, snap: null };
        return;
      }
      case "fadeIn":
      case "fadeOut": {
        const shape = clip.shape!;
        const seconds = this.part === "fadeIn" ? p.t - clip.at : clip.at + clip.dur - p.t;
        this.show = { clipId: clip.id, shape: { ...shape, [this.part]: dragFade(shape, this.part, seconds, clip.dur) }, snap: null };
        return;
      }
      default:
        return;
    }
  }

  // The event of the release, or null when nothing changed.
  end(): DragEnd | null {
    const clip = this.clip;
    const show = this.show;
    if (this.part === "point" || this.part === "line") {
      const points = show.points ?? this.points;
      const changed = this.part === "line" || JSON.stringify(points) !== JSON.stringify(this.points);
      return changed ? { kind: "env", box: this.box, points } : null;
    }
    if (!clip) return null;
    if (this.part === "range") {
      const range = show.range;
      return range && range[1] - range[0] > MIN_RANGE ? { kind: "range", box: this.box, clip, from: range[0], to: range[1] } : null;
    }
    if (show.shape) {
      const key = (["db", "fadeIn", "fadeOut"] as const).find((k) => show.shape![k] !== clip.shape![k]);
      return key ? { kind: "shape", box: this.box, clip, value: { [key]: show.shape[key] } } : null;
    }
    if (show.at === undefined || show.dur === undefined) return null;
    const moved = Math.abs(show.at - clip.at) > MOVED_EPS || Math.abs(show.at + show.dur - (clip.at + clip.dur)) > MOVED_EPS;
    if (!moved) return null;
    if (this.part === "move") return { kind: "move", box: this.box, clip, seconds: show.at - clip.at };
    return { kind: "window", clip, start: show.at, end: show.at + show.dur, part: this.part as "a" | "b" | "body" };
  }
}
