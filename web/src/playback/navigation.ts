// The current line, the extended selection and the selected take of the Record view. Usable
// lines are those of the roles chosen in the cast panel's filter, or every line without one.
import { inFilter, liveFilter, lineOfTakeFile, type ScriptLine } from "../model/script_model";
import { cuePicture, stopPlayback } from "./playback";
import { refreshTimelineClips } from "./timeline_clips";
import { playbackServices as services } from "./services";

const app = () => services().app;
const openProject = () => services().store.project;

// The takes of a line, newest first.
function takesNewestFirst(lineId: string | undefined): string[] {
  const project = openProject();
  if (!project || lineId === undefined) return [];
  return project.takes
    .filter((take) => lineOfTakeFile(take.file) === lineId)
    .sort((a, b) => b.n - a.n)
    .map((take) => take.file);
}

export const newestTake = (lineId: string | undefined): string | null => takesNewestFirst(lineId)[0] ?? null;

function usable(line: ScriptLine): boolean {
  const roles = openProject()?.script.roles ?? [];
  return inFilter(line, liveFilter(services().roleFilter(), roles));
}

// The index of the next usable line from `from` in the direction, or null.
function nextUsable(from: number, direction: 1 | -1): number | null {
  const lines = openProject()?.script.lines ?? [];
  for (let ix = from + direction; ix >= 0 && ix < lines.length; ix += direction) if (usable(lines[ix])) return ix;
  return null;
}

export function selectLine(index: number): void {
  const project = openProject();
  if (!project || services().takeBusy()) return;
  const lines = project.script.lines;
  app().lineIx = Math.min(Math.max(0, Math.round(index)), Math.max(0, lines.length - 1));
  if (app().mode !== "film") stopPlayback();
  app().selEnd = null;
  const line = lines[app().lineIx];
  app().selTake = (line && project.state.lines[line.id]?.star) || newestTake(line?.id);
  refreshTimelineClips();
  if (app().mode === "idle") {
    services().idleStatus();
    cuePicture();
  }
}

export function extendSelection(index: number): void {
  const lines = openProject()?.script.lines ?? [];
  const line = lines[Math.min(Math.max(0, index), lines.length - 1)];
  if (!line) return;
  app().selEnd = line.id === lines[app().lineIx]?.id ? null : line.id;
}

export function extendBy(direction: 1 | -1): void {
  const lines = openProject()?.script.lines ?? [];
  const end = app().selEnd === null ? app().lineIx : lines.findIndex((line) => line.id === app().selEnd);
  const next = nextUsable(end < 0 ? app().lineIx : end, direction);
  if (next !== null) extendSelection(next);
}

// The next and previous line commands; the line stays put when there is none.
export function stepLine(direction: 1 | -1): void {
  const next = nextUsable(app().lineIx, direction);
  if (next !== null) selectLine(next);
}

export function currentTake(): string | null {
  const line = openProject()?.script.lines[app().lineIx];
  if (!line) return null;
  const selected = app().selTake;
  if (selected !== null && lineOfTakeFile(selected) === line.id) return selected;
  return newestTake(line.id);
}

// Through the line's takes, newest first: 1 to an older take, -1 to a newer one.
export function stepTake(direction: 1 | -1): void {
  const takes = takesNewestFirst(openProject()?.script.lines[app().lineIx]?.id);
  if (takes.length === 0) return;
  const at = Math.max(0, takes.indexOf(currentTake() ?? ""));
  app().selTake = takes[Math.min(Math.max(at + direction, 0), takes.length - 1)];
}
