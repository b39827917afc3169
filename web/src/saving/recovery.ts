// The takes that did not reach their project and the interrupted recordings the journal
// holds, as the status bar counts and lists them, and what the user can do with each.
import { reactive } from "vue";
import { api, type UnsavedTake } from "../bridge/api";
import type { ErrorRecord, TakeMeta } from "../bridge/command_records";
import { errorRecord, errorText } from "../bridge/errors";
import { addSavedTake, savedTakeOf } from "./add_saved_take";
import { closeJournal, openJournals } from "./journal";
import { downloadBytes } from "./download";
import { text } from "../texts/text";
import { ask } from "../overlays/confirm";
import { savingServices } from "./services";

export interface HeldTake extends UnsavedTake {
  seconds: number;
  // The WAV bytes while the take lives only in this window.
  wav: Uint8Array | null;
  spooled: boolean; // kept in the spool on disk, so it survives the window
  spoolError: unknown;
}

export interface Leftover {
  capture: string;
  line: string;
  project: string;
  title: string | null;
  seconds: number;
  error: string | null;
  started: string | null;
}

export const recovery = reactive({
  takes: [] as HeldTake[],
  leftovers: [] as Leftover[],
  open: false,
});

export const waitingCount = (): number => recovery.takes.length + recovery.leftovers.length;
export const inMemoryOnly = (): HeldTake[] => recovery.takes.filter((take) => !take.spooled);

const textOr = (value: unknown, fallback: string | null): string | null => (typeof value === "string" ? value : fallback);
const numberOr0 = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const rows = (answer: unknown): Record<string, unknown>[] =>
  Array.isArray(answer) ? answer.filter((row): row is Record<string, unknown> => typeof row === "object" && row !== null) : [];

// A take as the spool on disk holds it.
export function spooledTake(row: Record<string, unknown>): HeldTake {
  return {
    project: textOr(row.project, "") ?? "",
    title: textOr(row.title, "") ?? "",
    line: textOr(row.line, "") ?? "",
    capture: textOr(row.capture, "") ?? "",
    error: row.error as ErrorRecord,
    meta: row.meta as TakeMeta,
    seconds: numberOr0(row.secs),
    wav: null,
    spooled: true,
    spoolError: null,
  };
}

export const heldTake = (capture: string): HeldTake | undefined => recovery.takes.find((take) => take.capture === capture);

function dropHeld(capture: string): void {
  recovery.takes = recovery.takes.filter((take) => take.capture !== capture);
}

// Every spooled take joins the list as kept on disk.
export async function loadSpool(): Promise<void> {
  const spooled = rows(await api.listSpool());
  for (const row of spooled) {
    const take = spooledTake(row);
    if (!heldTake(take.capture)) recovery.takes.push(take);
  }
}

// Stores the take in its project: from the spool, or the bytes held in memory.
export async function retryUnsaved(entry: HeldTake): Promise<void> {
  try {
    const answer = entry.spooled
      ? await api.saveSpooled(entry.capture)
      : await api.saveTake(entry.project, entry.line, entry.capture, entry.meta, entry.wav ?? new Uint8Array(0));
    dropHeld(entry.capture);
    closeJournal(entry.capture);
    await addSavedTake(entry.project, savedTakeOf(answer));
    savingServices().setStatus("ok", () => text("recovery.saved", { line: entry.line }));
  } catch (failure) {
    const held = heldTake(entry.capture);
    if (held) held.error = errorRecord(failure);
  }
}

export const unsavedFileName = (entry: HeldTake): string => `${entry.project}-${entry.line}-${entry.capture.slice(0, 8)}.wav`;

// A spooled take is copied where the user chooses; one held in memory is downloaded.
export async function exportUnsaved(entry: HeldTake): Promise<void> {
  if (!entry.spooled && entry.wav) return downloadBytes(entry.wav, unsavedFileName(entry));
  try {
    await api.exportSpooled(entry.capture);
  } catch (failure) {
    const held = heldTake(entry.capture);
    if (held) held.error = errorRecord(failure);
  }
}

// The take leaves the list for good, with its spooled copy.
export async function letGo(entry: HeldTake): Promise<void> {
  try {
    if (entry.spooled) await api.dropSpool(entry.capture);
  } catch (failure) {
    const held = heldTake(entry.capture);
    if (held) held.error = errorRecord(failure);
    return;
  }
  dropHeld(entry.capture);
  closeJournal(entry.capture);
}

export async function askLetGo(entry: HeldTake): Promise<void> {
  const agreed = await ask({ title: text("confirm.letGo", { line: entry.line }), body: text("confirm.letGoBody"), ok: text("confirm.letGoOk"), go: false });
  if (agreed) await letGo(entry);
}

// The journals left by interrupted recordings, without those this window still writes;
// answers whether one showed up that was not listed before.
export async function listInterrupted(open: ReadonlySet<string> = openJournals): Promise<boolean> {
  const listed = new Set(recovery.leftovers.map((leftover) => leftover.capture));
  recovery.leftovers = rows(await api.journalList())
    .filter((row) => !open.has(String(row.capture)))
    .map((row) => ({
      capture: textOr(row.capture, "") ?? "",
      line: textOr(row.line, "") ?? "",
      project: textOr(row.project, "") ?? "",
      title: textOr(row.title, null),
      seconds: numberOr0(row.seconds),
      error: textOr(row.error, null),
      started: textOr(row.started, null),
    }));
  return recovery.leftovers.some((leftover) => !listed.has(leftover.capture));
}

function dropLeftover(capture: string): void {
  recovery.leftovers = recovery.leftovers.filter((leftover) => leftover.capture !== capture);
}

function leftoverFailed(capture: string, failure: unknown): void {
  const leftover = recovery.leftovers.find((entry) => entry.capture === capture);
  if (leftover) leftover.error = errorText(failure);
}

export async function recoverInterrupted(entry: Leftover): Promise<void> {
  try {
    const answer = (await api.journalRecover(entry.capture)) as { project?: unknown };
    dropLeftover(entry.capture);
    await addSavedTake(String(answer?.project ?? entry.project), savedTakeOf(answer));
    savingServices().setStatus("ok", () => text("recovery.recovered", { line: entry.line }));
  } catch (failure) {
    leftoverFailed(entry.capture, failure);
  }
}

export async function exportInterrupted(entry: Leftover): Promise<void> {
  try {
    const file = await api.journalExport(entry.capture);
    if (file) savingServices().setStatus("ok", () => text("recovery.savedToFile", { line: entry.line, file }));
  } catch (failure) {
    leftoverFailed(entry.capture, failure);
  }
}

export async function discardInterrupted(entry: Leftover): Promise<void> {
  try {
    await api.journalClose(entry.capture);
    dropLeftover(entry.capture);
  } catch (failure) {
    leftoverFailed(entry.capture, failure);
  }
}

export async function askDiscardInterrupted(entry: Leftover): Promise<void> {
  const agreed = await ask({ title: text("confirm.leftover", { line: entry.line }), body: text("confirm.leftoverBody"), ok: text("confirm.leftoverOk"), go: false });
  if (agreed) await discardInterrupted(entry);
}
