// The mix document as the desk edits it and the manifest the native side answers for it.
import type { MasterReport, MasterState, SeparationState } from "../bridge/command_records";

// [position in samples at 48000 Hz, level in dB]
export type Knot = [number, number];

export interface RoleStrip {
  db: number;
  mute: boolean;
  pan: number;
  env?: Knot[];
}
export interface ClipSettings {
  db: number;
  fadeIn: number;
  fadeOut: number;
  env?: Knot[];
}
export interface SepUse {
  on: boolean;
  everywhere: boolean;
  music: { db: number; mute: boolean };
  effects: { db: number; mute: boolean };
}
export interface Duck {
  on?: boolean;
  depth?: number;
  attack?: number;
  hold?: number;
  release?: number;
  band?: "full" | "speech";
}
export interface Bed {
  kind?: "original" | "me" | "none";
  db?: number;
  mute?: boolean;
  env?: Knot[];
  duck?: Duck;
  generated?: unknown;
  sep?: Partial<SepUse>;
}
export interface Mix {
  layout?: "mono" | "stereo";
  bed?: Bed;
  roles?: Record<string, Partial<RoleStrip>>;
  dialogue?: { db?: number; env?: Knot[] };
  master?: { db?: number };
  clips?: Record<string, Partial<ClipSettings>>;
}

export interface ManifestClip {
  line: string;
  take: string;
  file: string;
  role: string;
  start: number;
  len: number;
  gain: number;
  lane: Knot[];
  fadeIn: number;
  fadeOut: number;
  stale: boolean;
}
export interface Shape {
  sep?: unknown;
  band?: Knot[];
}
export interface MixManifest {
  rate: number;
  layout: "mono" | "stereo";
  length: number;
  roles: { id: string; db: number; mute: boolean; pan: number }[];
  clips: ManifestClip[];
  dialogue: number;
  master: number;
  bed: { kind: string; db: number; mute: boolean; lane: Knot[]; shape?: Shape } | null;
  missing: string[];
  stale: string[];
  duck: { on: boolean; stale: boolean; fresh: unknown };
  separation: SeparationState;
  fingerprint: string;
}

export type { MasterReport, MasterState };
