// Where a take sits on the film and how loud it plays against the film's voices.
import type { SpeechSpan } from "../audio/messages";
import type { OpenProject } from "../state/project/open_project";
import { lineOfTakeFile, type TakeMeta } from "../model/script_model";

const defaultVoiceLufs = -16;
const gainLimits = [-12, 36] as const;

// The start of the take's detected voice: from its metadata, else from the analysis of the
// decoded take; null when neither knows one.
export function voiceSpanStart(meta: TakeMeta | undefined, analysed?: SpeechSpan | null): number | null {
  const voice = meta?.voice;
  if (Array.isArray(voice) && typeof voice[0] === "number") return voice[0];
  return analysed?.start ?? null;
}

// A measured or nudged placement stands; otherwise the detected voice begins at the window
// start.
export function takeFilmStart(meta: TakeMeta | undefined, windowStart: number, analysed?: SpeechSpan | null): number {
  if (typeof meta?.filmStart === "number" && meta.clock !== undefined && meta.clock !== null) return meta.filmStart;
  return windowStart - (voiceSpanStart(meta, analysed) ?? 0);
}

// Where a project's take starts in the film, placed against its own line's window.
export function projectTakeStart(project: OpenProject, file: string, analysed?: SpeechSpan | null): number {
  const lineId = lineOfTakeFile(file);
  const line = project.script.lines.find((candidate) => candidate.id === lineId);
  return takeFilmStart(project.state.takes[file], (line?.window[0] ?? 0) / project.fps, analysed);
}

// A placed take carries `filmStart` with its `clock`.
export const takePlaced = (meta: TakeMeta | undefined): boolean =>
  typeof meta?.filmStart === "number" && meta.clock !== undefined && meta.clock !== null;

export function voiceGainDb(projectLufs: number | undefined, takeLufs: number | null | undefined): number {
  if (typeof takeLufs !== "number" || !Number.isFinite(takeLufs)) return 0;
  const gain = (projectLufs ?? defaultVoiceLufs) - takeLufs;
  return Math.min(Math.max(gain, gainLimits[0]), gainLimits[1]);
}
