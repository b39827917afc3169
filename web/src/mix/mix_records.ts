// The mix document as the desk edits it and the manifest the native side answers for it.
import type { Knot, ManifestClip, MasterReport, MasterState, MixManifest, Shape } from "../bridge/command_records";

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

export type { Knot, ManifestClip, MasterReport, MasterState, MixManifest, Shape };
