// The current line, the extended selection and the selected take of the Record view. Usable
// lines are those of the roles chosen in the cast panel's filter, or every line without one.
import { appState, takeBusy } from "../state/app_state";
import { store } from "../state/project/project_store";
import { lineOfTakeFile, type ScriptLine } from "../state/project/script_model";
import { inFilter, liveFilter, roleFilter } from "../state/project/role_filter";
import { cuePicture, stopPlayback } from "./playback";
import { playbackHost } from "./playback_host";
import { refreshTimelineClips } from "./timeline_clips";

// The takes of a line, newest first.
function takesNewestFirst(lineId: string | undefined): string[] {
  const project = store.project;
  if (!project || lineId === undefined) return [];
  return project.takes
    .filter((take) => lineOfTakeFile(take.file) === lineId)
    .sort((a, b) => b.n - a.n)
    .map((take) => take.file);
}

export const newestTake = (lineId: string | undefined): string | null => takesNewestFirst(lineId)[0] ?? null;

function usable(line: ScriptLine): boolean {
  const roles = store.project?.script.roles ?? [];
  return inFilter(line, liveFilter(roleFilter.ids, roles));
}

// The index of the next usable line from `from` in the direction, or null.
function nextUsable(from: number, direction: 1 | -1): number | null {
  const lines = store.project?.script.lines ?? [];
  for (let ix = from + direction; ix >= 0 && ix < lines.length; ix += direction) if (usable(lines[ix])) return ix;
  return null;
}

export function selectLine(index: number): void {
  const project = store.project;
  if (!project || takeBusy()) return;
  const lines = project.script.lines;
  appState.lineIx = Math.min(Math.max(0, Math.round(index)), Math.max(0, lines.length - 1));
  if (appState.mode !== "film") stopPlayback();
  appState.selEnd = null;
  const line = lines[appState.lineIx];
  appState.selTake = (line && project.state.lines[line.id]?.star) || newestTake(line?.id);
  refreshTimelineClips();
  if (appState.mode === "idle") {
    playbackHost().idleStatus();
    cuePicture();
  }
}

export function extendSelection(index: number): void {
  const lines = store.project?.script.lines ?? [];
  const line = lines[Math.min(Math.max(0, index), lines.length - 1)];
  if (!line) return;
  appState.selEnd = line.id === lines[appState.lineIx]?.id ? null : line.id;
}

export function extendBy(direction: 1 | -1): void {
  const lines = store.project?.script.lines ?? [];
  const end = appState.selEnd === null ? appState.lineIx : lines.findIndex((line) => line.id === appState.selEnd);
  const next = nextUsable(end < 0 ? appState.lineIx : end, direction);
  if (next !== null) extendSelection(next);
}

// The next and previous line commands; the line stays put when there is none.
export function stepLine(direction: 1 | -1): void {
  const next = nextUsable(appState.lineIx, direction);
  if (next !== null) selectLine(next);
}

export function currentTake(): string | null {
  const line = store.project?.script.lines[appState.lineIx];
  if (!line) return null;
  const selected = appState.selTake;
  if (selected !== null && lineOfTakeFile(selected) === line.id) return selected;
  return newestTake(line.id);
}

// Through the line's takes, newest first: 1 to an older take, -1 to a newer one.
export function stepTake(direction: 1 | -1): void {
  const takes = takesNewestFirst(store.project?.script.lines[appState.lineIx]?.id);
  if (takes.length === 0) return;
  const at = Math.max(0, takes.indexOf(currentTake() ?? ""));
  appState.selTake = takes[Math.min(Math.max(at + direction, 0), takes.length - 1)];
}
