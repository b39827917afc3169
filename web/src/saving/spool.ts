// A take its project refused goes to the spool on disk; while the spool refuses it too, its
// WAV stays in this window's memory. Either way it is listed for recovery.
import { api } from "../bridge/api";
import { errorRecord, type ErrorRecord } from "../bridge/errors";
import { heldTake, recovery, spooledTake, type HeldTake } from "./recovery";
import { closeJournal } from "./journal";
import { fitSpoolError } from "./spool_error";
import type { TakeRecord } from "./take_record";

// The recovery entry of a take whose upload failed.
export function unsavedEntry(take: TakeRecord, title: string, failure: unknown, wav: Uint8Array): HeldTake {
  return {
    project: take.s,
    title,
    line: take.line,
    capture: take.capture,
    error: errorRecord(failure),
    meta: take.meta,
    seconds: take.secs,
    wav,
    spooled: false,
    spoolError: null,
  };
}

export async function spoolTake(entry: HeldTake): Promise<boolean> {
  if (!heldTake(entry.capture)) recovery.takes.push(entry);
  const wav = heldTake(entry.capture)?.wav ?? entry.wav ?? new Uint8Array(0);
  try {
    const answer = await api.spoolTake({ ...entry, error: fitSpoolError(entry.error as ErrorRecord) }, wav);
    const held = heldTake(entry.capture);
    if (!held) {
      // Let go of while it was being spooled: the spooled copy goes too.
      await api.dropSpool(entry.capture).catch(() => {});
      return true;
    }
    Object.assign(held, spooledTake({ ...answer }), { capture: entry.capture });
    closeJournal(entry.capture);
    return true;
  } catch (failure) {
    const held = heldTake(entry.capture);
    if (held) held.spoolError = errorRecord(failure);
    return false;
  }
}
