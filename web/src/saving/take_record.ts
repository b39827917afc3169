// The records of take saving: a take ready to upload, the metadata it carries and the
// fields of a recording pass that measuring reads.
import type { Clip } from "../audio/clip_player";

// The metadata set when a take is recorded; absent fields are not sent.
export interface RecordedMeta {
  filmStart: number | null;
  preroll: number;
  peak: number;
  rms: number;
  lufs: number | null;
  voice: [number, number] | null;
  variant: "short" | "full";
  rate: number;
  clock: "none" | "coarse" | "leader" | "picture" | "output";
  inLatencyMs: number;
  beepLeak?: number;
  guideLeak?: number;
  syncWarn?: true;
  textKey?: string;
  rev?: number;
  pass?: string;
}

export interface TakeRecord {
  s: string;
  line: string;
  meta: RecordedMeta;
  pcm: Float32Array;
  sr: number;
  secs: number;
  capture: string;
  journaled: Promise<unknown>;
  clipped: number | null;
  free: boolean;
}

export interface Cover {
  id: string;
  ix: number;
  ws: number;
  we: number;
}

export interface MeasuredPass {
  s: string;
  line: string;
  // The UUID of the pass's capture, which its journal carries.
  capture: string;
  // The line's window in film seconds.
  ws: number;
  we: number;
  // The count-in beat and the pre-roll, in seconds.
  beat: number;
  pre: number;
  useBeeps: boolean;
  usePic: boolean;
  leader: boolean;
  // Its sounds played on the native output, whose clock placed it.
  native: boolean;
  stalled: boolean;
  variant: "short" | "full";
  said: { textKey?: string; rev?: number };
  free: boolean;
  guide: Clip[];
  covers: Cover[];
}
