// The open project as `open_project` answers it, normalised, with its derived fields.
import type { Script, Session, TakeFile } from "./script_model";
import { clockOf, type TimecodeClock } from "./timecode";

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

export interface OpenProject extends OpenBundle {
  fps: number;
  clock: TimecodeClock;
  frames: number;
  voiceLufs: number;
  closed: AbortController;
}

export function normalise(bundle: OpenBundle): OpenProject {
  const film = bundle.film;
  const fps = film ? film.rate.num / film.rate.den : (bundle.script.fps ?? 24);
  const state = bundle.state ?? ({} as Session);
  state.lines ??= {};
  state.takes ??= {};
  const script = bundle.script;
  script.lines ??= [];
  script.roles ??= [];
  script.revisions ??= [];
  return {
    ...bundle,
    state,
    script,
    takes: bundle.takes ?? [],
    trash: bundle.trash ?? [],
    processed: bundle.processed ?? [],
    fps,
    clock: clockOf(film?.timecode, fps),
    frames: film?.frames ?? script.frames ?? 0,
    voiceLufs: film?.voiceLufs ?? -16,
    closed: new AbortController(),
  };
}

export const mediaLists = (project: OpenProject): TakeFile[][] => [project.takes, project.trash, project.processed];
