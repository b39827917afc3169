// The records that commands take or answer, as the command manifest (config/commands.json)
// names them in its types.
import type { ErrorRecord } from "./errors";
import type { CueList, OpenBundle, TakeMeta } from "./project_records";

export type { Edit, Piece, TakeQc } from "./project_records";
export type { ErrorRecord, OpenBundle, TakeMeta };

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

// A draft script line of the markup: its text (and the text before translation), its
// voice, its window in film frames [in, out], the recognition's confidence (null when it
// has none) and its flags.
export interface DraftLine {
  text: string;
  source?: string;
  speaker: number;
  window: [number, number];
  confidence: number | null;
  flags: ("low" | "music" | "overlap")[];
}

// The markup's answer: the language heard, whether the lines were translated, the number
// of voices and the lines in time order.
export interface AutoDraft {
  language: string;
  translated: boolean;
  speakers: number;
  lines: DraftLine[];
}

export interface MixExportOptions {
  profile: string;
  format: "mp4" | "wav" | "mp3";
}

// A saved mix: its path, the profile it was mastered to and the checks it passed (failed
// soft ones included).
export interface MixExportResult {
  file: string;
  profile: string;
  spec: string;
  fingerprint: string;
  checks: MasterCheck[];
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

// What a takes import stored: the batch its takes carry, each added take, how many were in
// the project already, the folder files refused and what became of the room tone.
export interface ExchangeImportReport {
  batch: string;
  added: { file: string; line: string; seconds: number | null; meta: TakeMeta; chosen: boolean }[];
  skipped: number;
  failed: { name: string; fault: ErrorRecord }[];
  roomTone: "adopted" | "kept" | null;
}

// The options of a voice delivery; the template is sent trimmed, or null when empty.
export interface PackageOptions {
  template?: string | null;
  changed?: boolean;
  raw?: boolean;
  lines?: boolean;
  trim?: boolean;
}

export interface DeliveryPlanFile {
  file: string;
  cue: string;
  seconds: number | null;
  lufs: number | null;
  qc: string[];
  changed: boolean;
  carried: boolean;
}

// A planned voice delivery, kept under its token until it is written or dropped.
export interface DeliveryPlan {
  dest: string;
  rev: number;
  template: string;
  files: DeliveryPlanFile[];
  duplicates: string[];
  missing: string[];
  replaces: string[];
  token: number;
}

// A written voice delivery; "aside" is the folder that took the previous entries, if any.
export interface DeliveryExport {
  dest: string;
  clips: number;
  carried: number;
  rev: number;
  aside: string | null;
}

// One figure of a master held against its delivery profile: the figure and its bounds
// rounded to one decimal (null when absent), and whether it passes; a failing hard check
// refuses an export.
export interface MasterCheck {
  id: "lufs" | "rms" | "noise" | "roomTone" | "truePeak";
  value: number | null;
  min: number | null;
  max: number | null;
  ok: boolean;
  hard: boolean;
}

// How hard the limiter worked on a master, in windows of 1 ms: the largest reduction of an
// active window in dB, the active windows' seconds and their share of all windows.
export interface LimiterActivity {
  maxDb: number;
  overSecs: number;
  share: number;
}

// The report stored beside a master and answered by `render_master`; `file` is the master's
// path in the project folder. `ceiling` and `limiter` are null for a profile measured by
// nothing.
export interface MasterReport {
  v: 3;
  file: string;
  fingerprint: string;
  premaster: string;
  profile: string;
  spec: string;
  lufs: number | null;
  truePeak: number | null;
  lra: number | null;
  gain: number | null;
  ceiling: number | null;
  limiter: LimiterActivity | null;
  checks: MasterCheck[];
}

// Whether the project has a current master for a profile: the mix's premaster fingerprint,
// the fingerprint a master made now would have, the lines without processed audio or with
// stale audio, the last master's report (null when none) and why the premaster cannot carry
// the separated originals (null when it can).
export interface MasterState {
  premaster: string;
  fingerprint: string;
  missing: string[];
  stale: string[];
  master: MasterReport | null;
  originals: "noBed" | Exclude<SeparationState, "ready"> | null;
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

// An output device of the sound system with the channels of its default configuration.
export interface OutputDevice {
  label: string;
  channels: number;
}

// The film a video dialog picked, as probed.
export interface VideoInfo {
  name: string;
  duration: number;
  width: number;
  height: number;
  fps: number;
  audio: { codec: string; rate: number | null; layout: string; language: string | null; title: string | null; default: boolean }[];
  subtitles: { label: string; file: boolean; language: string | null; title: string | null }[];
}

// The speech measurement of one of the picked film's audio streams.
export interface TrackSample {
  lufs: number | null;
  speech: number | null;
  language: string | null;
  confidence: number | null;
}

// A script read from a file or a subtitle track, before it is imported.
export interface ScriptPreview {
  name: string;
  format: string;
  encoding: string | null;
  rows: string[][];
  cleaned: { tags: number; drawings: number; comments: number };
}

// The imported film's project, and the preview of the subtitle track the import ticked.
export interface ImportedVideo {
  id: string;
  script: ScriptPreview | null;
}

// A subtitle track of a project's film; `file` for a script file beside the film.
export interface SubtitleTrack {
  name: string;
  label: string;
  language: string | null;
  title: string | null;
  file: boolean;
}

// The project's subtitle tracks; `extractable` when none are extracted yet but the film
// could give some.
export interface SubtitleTracks {
  tracks: SubtitleTrack[];
  extractable: boolean;
}

// An edit decision list read for the conform: each range [from, to) of film frames moves by
// `shift` frames.
export interface EdlRange {
  from: number;
  to: number;
  shift: number;
}

export interface EdlRead {
  name: string;
  ranges: EdlRange[];
}

// One row of the session report: an actor's, the lines without one, or the total.
export interface LineReport {
  kind: "actor" | "noActor" | "noRole" | "total";
  actor: string;
  roles: string[];
  lines: number;
  done: number;
  left: number;
  todo: number;
  recorded: number;
  review: number;
  retake: number;
  stale: number;
}

// A take stored: what `save_take`, `save_spooled`, the edit and the comp answer.
export interface SavedTake {
  file: string;
  seconds: number | null;
  meta: TakeMeta;
}

// A take recovered from the journal, with the project it joined.
export interface RecoveredTake extends SavedTake {
  project: string;
}

// The project a roles package was opened as, and the pre-roll its studio set.
export interface OpenedRoles {
  id: string;
  preroll: number | null;
}

// A roles package written: its file name, the lines and roles it holds, whether it holds the
// proxy picture and whether that picture carries the bed.
export interface RolesPackage {
  file: string;
  lines: number;
  roles: number;
  picture: boolean;
  bed: boolean;
}

// A takes package written: its file name, the takes packed and the lines they answer.
export interface TakesPackage {
  file: string;
  takes: number;
  lines: number;
}

// The project a package's roles were sent from.
export interface ExchangeSource {
  project: string;
  uid: string;
  title: string;
}

// A role of a package; `added` (only ever true) for a role the actor added.
export interface ExchangeRole {
  id: string;
  name: string;
  actor?: string;
  added?: true;
}

// A line of a package: its role, its text key when the roles were sent, its text and its
// window in film frames, each left out when the package has none.
export interface ExchangeLine {
  id: string;
  role?: string;
  sent?: string;
  text?: string;
  window?: [number, number];
}

// One take of an inspected package or WAV folder: the line its name gives, its length, its
// metadata, whether it must be converted, whether the project already holds its capture, and
// the error that keeps it from being imported.
export interface InspectItem {
  name: string;
  line: string | null;
  chosen: boolean;
  seconds: number;
  rating: number | null;
  note: string | null;
  textKey: string | null;
  variant: "short" | "full" | null;
  convert: boolean;
  duplicate: boolean;
  problem: ErrorRecord | null;
}

// A takes package or a folder of WAV takes looked at before the import, kept under `token`;
// `same` when the package came back from this project (always for a folder).
export interface PackageInspection {
  kind: "package" | "folder";
  name: string;
  same: boolean;
  source: ExchangeSource | null;
  author: string | null;
  roles: ExchangeRole[];
  lines: ExchangeLine[];
  items: InspectItem[];
  roomTone: boolean;
  token: number;
}

// A premaster folder delivered: where, its role stems, whether it has the bed, the
// originals delivered (0 or 2) or why not, its length and the plan it was made from.
export interface PremasterResult {
  dir: string;
  roles: number;
  bed: boolean;
  originals: number;
  withheld: "noBed" | "none" | "stale" | null;
  seconds: number | null;
  fingerprint: string;
}

// A capture parked in the spool because it could not reach its project.
export interface SpooledTake {
  project: string;
  title: string;
  line: string;
  capture: string;
  secs: number;
  error: ErrorRecord;
  meta: TakeMeta;
}

// A capture still in the journal; `title` is its project's, null when it cannot be had.
export interface JournalEntry {
  capture: string;
  project: string;
  line: string;
  rate: number;
  started: string;
  title: string | null;
  seconds: number;
}

// A processing run: the cue table written, the lines without a usable take, the run's log.
export interface ProcessedProject {
  cues: CueList;
  missing: string[];
  log: string;
}

// One take's preview files (under the project's "processed/preview"): through the recipe,
// unprocessed at the same level, and what the clean-up removed (null without one); `fxKey`
// is the complete recipe the preview was made with, `ref` the tone match's reference take.
export interface TakePreview {
  fx: string;
  raw: string;
  fxKey: unknown;
  cached: boolean;
  ref: string | null;
  removed: string | null;
  log: string;
}

// A release the update feed offers; `ready` once it is downloaded and checked.
export interface UpdateInfo {
  version: string;
  notes: { uk: string; en: string };
  date: number | null;
  ready: boolean;
}

export interface UpdateState {
  feed: boolean;
  found: UpdateInfo | null;
}

// A pack of models and what it still misses.
export interface ModelPack {
  id: string;
  size: number;
  missing: number;
  licence?: string;
}

// The models folder and its packs.
export interface ModelsInfo {
  dir: string;
  custom: boolean;
  problem: unknown;
  packs: ModelPack[];
}

// A word heard in a take: seconds in the take (to the millisecond), the word as heard and
// the mean probability of its tokens.
export interface ProofWord {
  start: number;
  end: number;
  text: string;
  p: number;
}

// What was heard in one take: the SHA-1 of the file heard, the recognition model, the
// language heard last ("uk" or "auto" when nothing was) and the words in time order.
export interface Proof {
  digest: string;
  model: "turbo" | "large";
  language: string;
  words: ProofWord[];
}

// The current proofs of a line's takes, by take file name.
export type TakeProofs = Record<string, Proof>;

// Whether the film's separated stems exist and match the film.
export type SeparationState = "none" | "stale" | "ready";

// A named version of the project's mix, as the mix version commands answer them (newest
// first): its id ("s1", "s2", ...), name, UTC time of saving and the mix.
export interface Snap {
  id: string;
  name: string;
  at: string;
  mix: unknown;
}

// A lane of the mix: [position in samples at 48000 Hz, level in dB].
export type Knot = [number, number];

// The mix as the renderer plays it (`mix_manifest`): every processed cue placed on the
// 48 kHz timeline with its gain, lane (relative to its start) and fades, the role strips,
// the bed with its lane and shape, what is out of date, and the premaster's fingerprint.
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
