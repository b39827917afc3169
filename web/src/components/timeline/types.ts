// The data the timeline draws: lanes of clips, stills, waveforms and level envelopes. Every
// change of them comes back from the parent as new lanes.
import type { LiveSegments } from "../../record/pass_model";

export type DragKind = "window" | "move";
export type Point = [time: number, db: number];

export interface ClipShape {
  db: number;
  fadeIn: number;
  fadeOut: number;
}

export interface Clip {
  id: string;
  at: number;
  dur: number;
  label: string;
  color: string;
  selected?: boolean;
  dim?: boolean;
  drag?: DragKind;
  peaks?: ArrayLike<number>;
  shape?: ClipShape;
  warn?: boolean;
}

export interface Envelope {
  points: Point[];
  ghost?: Point[];
  sel?: number | null;
}

export interface Still {
  t: number;
  img: CanvasImageSource & { width: number; height: number };
}

export interface Lane {
  id: string;
  label: string;
  h: number;
  clips?: Clip[];
  thumbs?: Still[];
  wave?: ArrayLike<number>;
  waveDur?: number;
  env?: Envelope;
  live?: () => LiveSegments | null;
}

export type WindowPart = "a" | "b" | "body";
