// What the user does to a take besides playing it: pick, rating, note, nudge and its reset,
// trash and restore, and restoring the passes a comp was built from. Each edit takes an undo
// checkpoint first and marks the session dirty.
import { api } from "../bridge/api";
import { errorText } from "../bridge/errors";
import type { OpenProject } from "../state/project/open_project";
import { lineOfTakeFile, type TakeMeta } from "../model/script_model";
import { formatNumber, text } from "../texts/text";
import { newestTake } from "./navigation";
import { playingKey, stopPlayback } from "./playback";
import { decodedTake, takeName, takeUrl } from "./take_audio";
import { projectTakeStart, takePlaced, voiceSpanStart } from "./take_placement";
import { playbackServices as services } from "./services";

const app = () => services().app;
const openProject = () => services().store.project;

export const nudgeLimit = 2;
const maxNote = 500;
const maxRating = 5;

const round4 = (value: number) => Math.round(value * 1e4) / 1e4;
const metaOf = (project: OpenProject, file: string): TakeMeta => (project.state.takes[file] ??= {});

export function toggleStar(file: string): void {
  const project = openProject();
  const line = lineOfTakeFile(file);
  if (!project || line === null) return;
  services().pushUndo("star", [`line:${line}`]);
  const state = (project.state.lines[line] ??= {});
  if (state.star === file) delete state.star;
  else state.star = file;
  services().markDirty(project, "state");
  if (state.star) services().setStatus("ok", () => text("playback.starred", { take: takeName(file), line }));
  else services().setStatus("ok", () => text("playback.unstarred"));
}

// Picks the take; a take already picked stays picked.
export function pick(file: string): void {
  const line = lineOfTakeFile(file);
  if (line !== null && openProject()?.state.lines[line]?.star !== file) toggleStar(file);
}

export function rate(file: string, n: number): void {
  const project = openProject();
  if (!project) return;
  services().pushUndo("rate", [`take:${file}`]);
  const meta = metaOf(project, file);
  const rating = Math.min(Math.max(Math.round(n), 0), maxRating);
  if (meta.rating === rating) delete meta.rating;
  else meta.rating = rating;
  services().markDirty(project, "state");
}

export function setNote(file: string, note: string): void {
  const project = openProject();
  if (!project) return;
  services().pushUndo("note", [`take:${file}`]);
  const meta = metaOf(project, file);
  if (note.trim()) meta.note = note.slice(0, maxNote);
  else delete meta.note;
  services().markDirty(project, "state");
}

// Moves the take by `delta` seconds, at most 2 s from where it was measured (or first placed).
export async function nudge(file: string, delta: number, undoKey?: string): Promise<void> {
  const project = openProject();
  if (!project) return;
  const meta = metaOf(project, file);
  let span = null;
  if (!takePlaced(meta) && voiceSpanStart(meta) === null) {
    try {
      span = (await decodedTake(project, file)).span;
    } catch (failure) {
      if (openProject() === project) services().setStatus("err", () => text("playback.takeOpenFailed", { reason: errorText(failure) }));
      return;
    }
    if (openProject() !== project) return;
  }
  const placed = takePlaced(meta);
  const s = projectTakeStart(project, file, span);
  const c = typeof meta.measured === "number" ? meta.measured : s - (typeof meta.nudge === "number" ? meta.nudge : 0);
  services().pushUndo(undoKey ?? `nudge:${file}`, [`take:${file}`]);
  if (meta.measured === undefined) meta.measured = placed ? meta.filmStart : null;
  const wanted = round4(s + delta - c);
  const amount = Math.min(Math.max(wanted, -nudgeLimit), nudgeLimit);
  meta.nudge = amount;
  meta.filmStart = round4(c + amount);
  meta.clock ??= "none";
  services().markDirty(project, "state");
  if (amount !== wanted)
    services().setStatus("err", () => text("playback.nudgeLimited", { take: takeName(file), max: formatNumber(nudgeLimit) }));
}

export function resetNudge(file: string): void {
  const project = openProject();
  const meta = project?.state.takes[file];
  if (!project || !meta || meta.measured === undefined) return;
  services().pushUndo("nudge-reset", [`take:${file}`]);
  if (meta.measured === null) {
    delete meta.filmStart;
    delete meta.clock;
  } else {
    meta.filmStart = meta.measured as number;
  }
  delete meta.measured;
  delete meta.nudge;
  services().markDirty(project, "state");
}

export async function trashTake(file: string): Promise<void> {
  const project = openProject();
  if (!project) return;
  if (playingKey() === file) stopPlayback();
  try {
    await api.trash(project.id, file);
  } catch (failure) {
    if (openProject() === project) services().setStatus("err", () => text("playback.trashFailed", { take: takeName(file), reason: errorText(failure) }));
    return;
  }
  if (openProject() !== project) return;
  services().decoded.forgetDecoded(takeUrl(project.id, file));
  const line = lineOfTakeFile(file);
  const state = line === null ? undefined : project.state.lines[line];
  if (state?.star === file) {
    delete state.star;
    services().markDirty(project, "state");
  }
  await services().refreshMediaLists().catch(() => {});
  if (openProject() !== project) return;
  app().selTake = newestTake(project.script.lines[app().lineIx]?.id);
  services().setStatus("ok", () => text("playback.trashed", { take: takeName(file) }), undefined, [
    { label: text("common.restore"), run: () => void restoreTake(file) },
  ]);
}

export async function restoreTake(file: string): Promise<void> {
  const project = openProject();
  if (!project) return;
  try {
    await api.restore(project.id, file);
  } catch (failure) {
    if (openProject() === project) services().setStatus("err", () => text("playback.restoreFailed", { take: takeName(file), reason: errorText(failure) }));
    return;
  }
  await services().refreshMediaLists().catch(() => {});
  if (openProject() !== project) return;
  app().selTake = file;
  services().setStatus("ok", () => text("playback.restored", { take: takeName(file) }));
}

const partsOf = (project: OpenProject, file: string): string[] => {
  const parts = project.state.takes[file]?.parts;
  return Array.isArray(parts) ? parts.filter((part): part is string => typeof part === "string") : [];
};

// The passes of a comp that are in the trash.
export function trashedParts(file: string): string[] {
  const project = openProject();
  if (!project) return [];
  const trashed = new Set(project.trash.map((take) => take.file));
  return partsOf(project, file).filter((part) => trashed.has(part));
}

const takeNumber = (file: string) => /-t(\d+)\.wav$/i.exec(file)?.[1] ?? takeName(file);

export async function restoreParts(file: string): Promise<void> {
  const project = openProject();
  if (!project) return;
  const restored: string[] = [];
  let failure: unknown = null;
  for (const part of trashedParts(file)) {
    try {
      await api.restore(project.id, part);
      restored.push(part);
    } catch (caught) {
      failure = caught;
      break;
    }
  }
  await services().refreshMediaLists().catch(() => {});
  if (openProject() !== project) return;
  if (failure !== null) {
    const reason = errorText(failure);
    services().setStatus("err", () => text("playback.partsPartly", { take: takeName(file), reason }));
  } else {
    services().setStatus("ok", () => text("playback.partsRestored", { take: takeName(file), parts: restored.map(takeNumber).join(", ") }));
  }
}
