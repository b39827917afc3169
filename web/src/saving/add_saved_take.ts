// A take stored on disk joins the open project: its metadata, its line's status and the
// project's take lists.
import type { SavedTake } from "../bridge/command_records";
import { lineOfTakeFile, takeNumberOfFile, takeStored } from "../model/script_model";
import { sendUsage } from "../telemetry/telemetry_prefs";
import { savingServices } from "./services";

export type { SavedTake };

export function savedTakeOf(answer: unknown): SavedTake {
  const record = (answer ?? {}) as Partial<SavedTake>;
  return { file: String(record.file ?? ""), seconds: typeof record.seconds === "number" ? record.seconds : null, meta: record.meta ?? {} };
}

export async function addSavedTake(project: string, saved: SavedTake): Promise<void> {
  sendUsage("first_take");
  const { store, markDirty, refreshMediaLists } = savingServices();
  const open = store.project;
  if (!open || open.id !== project) return;
  open.state.takes[saved.file] = saved.meta;
  const line = lineOfTakeFile(saved.file);
  const state = line === null ? undefined : open.state.lines[line];
  if (state && (state.status === "todo" || state.status === "retake")) {
    takeStored(state);
    markDirty(open, "state");
  }
  try {
    await refreshMediaLists();
  } catch {
    if (store.project === open && !open.takes.some((take) => take.file === saved.file)) {
      open.takes = [...open.takes, { file: saved.file, seconds: saved.seconds ?? 0, n: takeNumberOfFile(saved.file) ?? 0 }];
    }
  }
}
