// placeholder: replaced by the implementing branch
import type { JournalSink } from "../audio/journal_streamer";
export function journalSink(
  _head: { capture: string; project: string; line: string; rate: number; textKey: string; rev: number; variant: string },
  _onFailure?: (e: unknown) => void,
): JournalSink {
  throw new Error("not built");
}
export function closeJournal(_capture: string, _after?: Promise<unknown>): void {
  throw new Error("not built");
}
export const openJournals: ReadonlySet<string> = new Set<string>();
