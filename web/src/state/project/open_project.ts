// The open project as `open_project` answers it, normalised, with its derived fields.
import type { FilmInfo, OpenBundle, ProjectRecord, Session, TakeFile } from "../../bridge/project_records";
import { freshKeysOf } from "../../model/line_fresh_key";
import { clockOf, type TimecodeClock } from "./timecode";

export type { FilmInfo, ProjectRecord, OpenBundle };

export interface OpenProject extends OpenBundle {
  fps: number;
  clock: TimecodeClock;
  frames: number;
  voiceLufs: number;
  // Each picked line's freshness key as it stood when `fresh` was answered.
  freshKeys: Record<string, string>;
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
    freshKeys: freshKeysOf(state, script.lines),
    closed: new AbortController(),
  };
}

export const mediaLists = (project: OpenProject): TakeFile[][] => [project.takes, project.trash, project.processed];
