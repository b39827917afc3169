// placeholder: replaced by the implementing branch
import type { Clip } from "../audio/clip_player";
import type { TakeMeta } from "../state/project/script_model";

export interface TakeRecord {
  s: string;
  line: string;
  meta: TakeMeta;
  pcm: Float32Array;
  sr: number;
  secs: number;
  capture: string;
  journaled: Promise<boolean>;
  clipped: number;
  free: boolean;
}

export interface MeasuredPass {
  s: string;
  line: string;
  ws: number;
  we: number;
  beat: number;
  pre: number;
  useBeeps: boolean;
  usePic: boolean;
  leader: boolean;
  stalled: boolean;
  variant: "short" | "full";
  said: { textKey: string; rev: number };
  free: boolean;
  guide: Clip[];
  covers: { id: string; ix: number; ws: number; we: number }[];
}
