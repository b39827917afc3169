// A punch-in's passes are stored one by one, then rendered into one comp take whose seams
// lie at the punch points; the passes then go to the trash.
import { api } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { richText, text } from "../texts/text";
import { addSavedTake, savedTakeOf } from "./add_saved_take";
import { closeJournal } from "./journal";
import { round } from "./levels";
import { isOpen, lineIsCurrent, takeOfFile, uploadTake } from "./upload";
import { savingServices } from "./services";
import type { TakeRecord } from "./take_record";

export interface CompPart {
  capture: string;
  journaled: Promise<unknown>;
  // The film time of the pass's first sample and of its punch point.
  at: number;
  punch: number;
  pcm: Float32Array;
  sr: number;
  take: Promise<TakeRecord>;
}

export interface Comp {
  project: string;
  line: string;
  usePic: boolean;
  parts: CompPart[];
}

export interface CompPiece {
  take: string;
  from: number;
  to: number;
  at: number;
  fade: number;
}

const shortestPiece = 0.05;
const seamFade = 0.03;

// Where a part wins: from its punch point, or its first sample when that comes later (the
// first part's punch point is −∞).
const winsFrom = (part: CompPart) => Math.max(part.at, part.punch);

// Each part from where it wins up to where the next one does, the last to its end.
export function compRecipe(parts: readonly CompPart[], files: readonly string[]): { recipe: CompPiece[]; first: number } {
  const segments = parts
    .map((part, k) => {
      const end = part.at + part.pcm.length / part.sr;
      return { k, start: winsFrom(part), end: k + 1 < parts.length ? Math.min(winsFrom(parts[k + 1]), end) : end };
    })
    .filter((segment) => segment.end - segment.start >= shortestPiece);
  const first = segments[0]?.start ?? 0;
  const recipe = segments.map(({ k, start, end }) => ({
    take: files[k],
    from: start - parts[k].at,
    to: end - parts[k].at,
    at: start - first,
    fade: seamFade,
  }));
  return { recipe, first };
}

async function failed(project: string, status: () => ReturnType<typeof richText>): Promise<false> {
  const { app, setStatus, refreshMediaLists } = savingServices();
  app.mode = "idle";
  await refreshMediaLists().catch(() => {});
  if (isOpen(project)) setStatus("err", status);
  return false;
}

export async function saveComp(comp: Comp): Promise<boolean> {
  const services = savingServices();
  const { app, store, setStatus } = services;
  app.mode = "saving";
  setStatus("busy", () => text("record.saving"));
  const takes = await Promise.all(comp.parts.map((part) => part.take));
  const files: string[] = [];
  let failure: unknown = null;
  for (const [k, part] of comp.parts.entries()) {
    await part.journaled;
    const upload = await uploadTake(takes[k]);
    if ("failure" in upload) {
      failure ??= upload.failure;
      continue;
    }
    files.push(upload.saved.file);
    if (store.project?.id === comp.project) store.project.state.takes[upload.saved.file] = upload.saved.meta;
    closeJournal(part.capture);
  }
  if (failure !== null) {
    const reason = errorText(failure);
    return failed(comp.project, () => richText("record.compPartFailed", { reason }));
  }
  const { recipe, first } = compRecipe(comp.parts, files);
  let answer: unknown;
  try {
    await services.flush(comp.project);
    answer = await api.renderComp(comp.project, comp.line, recipe, comp.usePic ? round(first, 4) : null, files);
  } catch (renderFailure) {
    const reason = errorText(renderFailure);
    return failed(comp.project, () => richText("record.compFailed", { reason }));
  }
  app.mode = "idle";
  for (const file of files) await api.trash(comp.project, file).catch(() => {});
  const saved = savedTakeOf(answer);
  await addSavedTake(comp.project, saved);
  if (!isOpen(comp.project)) return true;
  if (lineIsCurrent(comp.line)) app.selTake = saved.file;
  const restore = { label: text("record.restorePasses"), run: () => void services.restoreParts(saved.file).catch(() => {}) };
  setStatus("ok", () => richText("record.compSaved", { take: takeOfFile(saved.file), seams: Math.max(0, recipe.length - 1) }), undefined, [restore]);
  return true;
}
