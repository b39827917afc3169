// The project documents as the web application reads them from `open_project` and edits
// them: the script, the session, the film and project records, the processed cue list.
// The processed cue list as the web application reads it.
export interface ProcessedCue {
  line: string;
  take: string;
  file: string;
  startFrame: number;
  frames: number;
  lufs?: number | null;
  // What the cue was rendered from; an older cue list has none.
  inputs?: string;
  // The line's role, present when its settings differ from the shared ones.
  role?: string;
  overrun?: CueOverrun[];
}
// How a cue's voice leaves its window: after the deadline, after the window's end, before its start.
export type CueOverrun = { kind: "deadline"; frames: number; at: number } | { kind: "long" | "early"; frames: number };
export interface CueList {
  created?: string;
  cues?: ProcessedCue[];
  // The shared settings and the roles' own ones the cues were rendered with.
  fx?: unknown;
  roleFx?: Record<string, unknown>;
}

export type Window = [number, number];

export interface ScriptLine {
  id: string;
  text: string;
  window: Window;
  roleId?: string;
  short?: string;
  note?: string;
  source?: string;
  pron?: string;
  ext?: string;
  deadline?: number;
  rev?: number;
  was?: { text?: string; window?: Window };
  cut?: number;
}

export interface Role {
  id: string;
  name: string;
  actor?: string;
}

export interface RevisionEntry {
  rev: number;
  at: string;
  from: string;
  kind: "script" | "conform";
  added: number;
  changed: number;
  removed: number;
}

export interface Script {
  lines: ScriptLine[];
  roles: Role[];
  revisions: RevisionEntry[];
  delivery?: string;
  fps?: number;
  frames?: number;
  [other: string]: unknown;
}

export type LineStatus = "todo" | "recorded" | "review" | "approved" | "retake";

export interface LineState {
  star?: string;
  short?: boolean;
  status?: LineStatus;
  approved?: string;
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

// The quality figures of a take: clipped samples, clips and plosives in seconds, the noise
// floor in dBFS and the signal-to-noise ratio in dB (null when not measurable).
export interface TakeQc {
  v: number;
  clipped: number;
  clips: number[];
  floor: number | null;
  snr: number | null;
  plosives: number[];
}

// The metadata of one take, as session.json keeps it and uploads send it; the native side
// refuses any other key. Null counts as absent; a new recording sends it for the values it
// has not got. "measured" is the film position before the first move (null: it had none).
export interface TakeMeta {
  filmStart?: number | null;
  measured?: number | null;
  nudge?: number;
  preroll?: number;
  peak?: number;
  rms?: number;
  lufs?: number | null;
  voice?: [number, number] | null;
  variant?: "short" | "full";
  rate?: number;
  clock?: "picture" | "leader" | "coarse" | "none" | "output";
  syncWarn?: boolean;
  inLatencyMs?: number;
  beepLeak?: number;
  guideLeak?: number;
  rating?: number;
  note?: string;
  kind?: "take" | "comp" | "edit";
  recipe?: Piece[];
  parts?: string[];
  source?: string;
  edits?: Edit[];
  created?: string;
  capture?: string;
  digest?: string;
  breaths?: { v: number; ranges: [number, number][] };
  tone?: { v: number; ref: string; gains: number[] };
  qc?: TakeQc;
  textKey?: string;
  rev?: number;
  author?: string;
  batch?: string;
  pass?: string;
}

export interface Session {
  lines: Record<string, LineState>;
  takes: Record<string, TakeMeta>;
  [other: string]: unknown;
}

export interface TakeFile {
  file: string;
  seconds: number;
  n: number;
}

export interface FilmInfo {
  rate: { num: number; den: number };
  timecode?: string;
  timeDisplay?: "tc" | "seconds";
  frames?: number;
  aspect?: "landscape" | "portrait";
  built?: string;
  vfr?: boolean;
  voiceLufs?: number;
  voiceLevelSet?: boolean;
  [other: string]: unknown;
}

export interface ProjectRecord {
  title: string;
  short?: string | null;
  kind: "film" | "video" | "audio";
  created: string;
  credit?: string | null;
  [other: string]: unknown;
}

export interface OpenBundle {
  id: string;
  project: ProjectRecord;
  script: Script;
  film: FilmInfo | null;
  state: Session;
  cues: unknown;
  fresh: unknown;
  mix: unknown;
  rev: number;
  takes: TakeFile[];
  trash: TakeFile[];
  processed: TakeFile[];
  roomTone: unknown;
  picture: boolean;
  // "picture-silent.mp4" is there: the proxy's frames without its sound.
  silentPicture: boolean;
  exchange: { source: string; roles: { name: string }[] } | null;
  original: { state: "here" | "missing"; name: string } | null;
}

