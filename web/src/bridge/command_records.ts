// The records that commands take or answer, as the command manifest (config/commands.json)
// names them in its types.
import type { ErrorRecord } from "./errors";

// The audio streams of the pick to use, by index; null for none.
export interface Choice {
  bed: number | null;
  subtitle: number | null;
  reference: number | null;
}

// The interface texts of a session report file: ten column heads and three row names.
export interface ReportWords {
  head: string[];
  noActor: string;
  noRole: string;
  total: string;
}

export type BoothMsg =
  | { kind: "hello" }
  | { kind: "ping"; t0: number }
  | {
      kind: "key";
      key: string;
      code: string;
      ctrl: boolean;
      shift: boolean;
      alt: boolean;
      meta: boolean;
      repeat: boolean;
    };

export type BoothWindowOp = "state" | "minimize" | "toggleMaximize" | "fullscreen" | "windowed" | "close" | "drag";

export interface BoothWindowState {
  full: boolean;
  maximized: boolean;
}

// An input device of the sound system.
export interface InputDevice {
  id: string;
  label: string;
  default: boolean;
}

// The input that `audio_open` opened; `server` is the sound server's name.
export interface OpenedInput {
  epoch: number;
  id: string;
  label: string;
  channels: number;
  rate: number;
  server: string;
}

export interface MarkupOptions {
  language: string | null;  // null: detect
  translate: boolean;
  model: "turbo" | "large";
  speakers: number | null;
}

export interface MixExportOptions {
  profile: string;
  format: "mp4" | "wav" | "mp3";
}

export interface RolesOutOptions {
  picture: boolean;
  roles: string[];
  bed: boolean;
  preroll: number | null;
}

export interface TakesBackOptions {
  all: boolean;
  author: string;
}

export interface TakesImportOptions {
  picks: { item: number; line: string }[];
  roomTone: boolean;
  force: boolean;
}

// One edit of a take's stretch, in seconds from the take's start.
export type Edit =
  | { op: "gain" | "breath"; from: number; to: number; db: number }
  | { op: "mute" | "cut" | "declick" | "fadein" | "fadeout"; from: number; to: number }
  | { op: "heal"; from: number; to: number; lo: number; hi: number; db: number };

// One piece of a comp: a stretch of a take placed at a film position.
export interface Piece {
  take: string;
  from: number;
  to: number;
  at: number;
  fade: number;
}

export interface UserPreset {
  kind: "character" | "voice";
  name: string;
  fx: unknown;
}

// The consent to telemetry as the native side keeps it.
export interface Prefs {
  enabled: boolean;
  asked: boolean;
  errors: boolean;
  usage: boolean;
}

export interface LibraryProject {
  id: string;
  title: string;
  short: string | null;
  kind: string;
  created: string;
  credit: string | null;
  aspect: "portrait" | "landscape" | null;
  seconds?: number | null;
  lines: number;
  done: number;
  picture: boolean;
  touched?: number | null;
}

export interface LibrarySnapshot {
  library: { path: string; problem: ErrorRecord | null } | { path: null; suggested: string };
  projects: LibraryProject[];
  ffmpeg: ErrorRecord | null;
}

// One face of an installed family, by the local names the system knows it under.
export interface InstalledFace {
  weight: number;
  full: string;
  postscript: string;
}

export interface InstalledFamily {
  name: string;
  mono: boolean;
  cap: number;
  variable: boolean;
  regular: InstalledFace;
  bold: InstalledFace | null;
}

// A font file the user added; its id is the stored file name.
export interface AddedFont {
  id: string;
  name: string;
  mono: boolean;
  cap: number | null;
  variable: boolean;
}

export interface DownloadedFace {
  weight: number;
  subset: "latin" | "cyrillic";
  file: string;
}

export interface DownloadedFamily {
  cap: number;
  faces: DownloadedFace[];
}

export interface CatalogueFamily {
  id: string;
  name: string;
  category: string;
  weights: number[];
  mono: boolean;
  licence: string;
  downloaded: DownloadedFamily | null;
}

export interface FontList {
  installed: InstalledFamily[];
  system: InstalledFamily | null;
  added: AddedFont[];
  catalogue: CatalogueFamily[];
}
