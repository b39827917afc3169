// One take's upload to its project; a refusal sends it to the spool.
import { buildWav } from "../audio/wav_builder";
import { api } from "../bridge/api";
import { takeNumberOfFile } from "../model/script_model";
import { savedTakeOf, type SavedTake } from "./add_saved_take";
import { savingServices } from "./services";
import { spoolTake, unsavedEntry } from "./spool";
import type { TakeRecord } from "./take_record";

const open = () => savingServices().store.project;
export const isOpen = (project: string): boolean => open()?.id === project;
export const lineIsCurrent = (line: string): boolean => open()?.script.lines[savingServices().app.lineIx]?.id === line;
const projectTitle = (project: string): string => (isOpen(project) ? (open()?.project.title ?? project) : project);
export const takeOfFile = (file: string): string => String(takeNumberOfFile(file) ?? file);

// Uploads one take; a refusal spools it and answers the failure.
export async function uploadTake(take: TakeRecord): Promise<{ saved: SavedTake } | { failure: unknown; spooled: boolean }> {
  const wav = buildWav(take.pcm, take.sr);
  try {
    return { saved: savedTakeOf(await api.saveTake(take.s, take.line, take.capture, take.meta, wav)) };
  } catch (failure) {
    const spooled = await spoolTake(unsavedEntry(take, projectTitle(take.s), failure, wav));
    return { failure, spooled };
  }
}

