// A small open project for the playback tests: 25 fps, lines with windows in frames, takes
// by file name.
import { normalise, type OpenBundle } from "../../src/state/project/open_project";
import { store } from "../../src/state/project/project_store";
import type { ScriptLine, Session, TakeFile } from "../../src/model/script_model";
import { appState } from "../../src/state/app_state";
import { wirePlayback, type PlaybackServices } from "../../src/playback/services";
import { roleFilter } from "../../src/state/project/role_filter";
import { windowState } from "../support/window_state";
import { audio, decodedAudio, pictureEngine, seekPicture } from "./fake_engine";

export const idle = { count: 0 };
wirePlayback({
  ...windowState,
  roleFilter: () => roleFilter.ids,
  audio: audio as unknown as PlaybackServices["audio"],
  decoded: decodedAudio as unknown as PlaybackServices["decoded"],
  picture: pictureEngine as unknown as PlaybackServices["picture"],
  seekPicture,
  idleStatus: () => void idle.count++,
  prerollSeconds: () => 3,
});

export interface ProjectParts {
  lines: ScriptLine[];
  roles?: { id: string; name: string }[];
  takes?: string[];
  trash?: string[];
  state?: Partial<Session>;
  picture?: boolean;
  film?: Record<string, unknown>;
  cues?: unknown;
}

const takeFiles = (files: string[] = []): TakeFile[] =>
  files.map((file) => ({ file, seconds: 2, n: Number(/-t(\d+)\.wav$/.exec(file)?.[1] ?? 0) }));

export function openTestProject(parts: ProjectParts) {
  const bundle = {
    id: "p1", project: { title: "Test", kind: "film", created: "" },
    script: { lines: parts.lines, roles: parts.roles ?? [], revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames: 25 * 3600, ...parts.film },
    state: { lines: {}, takes: {}, ...parts.state }, mix: {}, rev: 1,
    takes: takeFiles(parts.takes), trash: takeFiles(parts.trash), processed: [],
    cues: parts.cues ?? null, fresh: null, roomTone: null, picture: parts.picture ?? true, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
  appState.lineIx = 0;
  appState.selTake = null;
  appState.selEnd = null;
  appState.mode = "idle";
  appState.recMode = "record";
  idle.count = 0;
  return store.project;
}

export const bundleLists = (takes: string[], trash: string[] = []) => ({ takes: takeFiles(takes), trash: takeFiles(trash), processed: [], cues: null, roomTone: null, fresh: null });
