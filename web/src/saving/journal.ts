// The crash journal of each capture as this window writes it: opened on the first send,
// appended block by block, closed (deleted) once the take is safe.
import type { JournalSink } from "../audio/journal_streamer";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { text } from "../texts/text";
import { savingServices } from "./services";
import type { RecordedMeta } from "./take_record";

export interface JournalHead {
  capture: string;
  project: string;
  line: string;
  rate: number;
  textKey?: string;
  rev?: number;
  variant?: string;
}

// Where the pass put the capture on the film, as the take will record it.
export interface FilmPlace {
  filmStart: number;
  clock: RecordedMeta["clock"];
}

const open = new Set<string>();
// The captures whose journal this window opened and has not closed yet.
export const openJournals: ReadonlySet<string> = open;

const showJournalFailure = (failure: unknown) =>
  savingServices().showBanner(() => text("record.journalFailed", { reason: errorText(failure) }));

// `place` is asked when the journal opens, after the capture's first block: a recovered take
// lands there; none leaves the head without a film position.
export function journalSink(head: JournalHead, place: () => FilmPlace | null = () => null, onFailure: (failure: unknown) => void = showJournalFailure): JournalSink {
  open.add(head.capture);
  let opened: Promise<unknown> | null = null;
  return {
    async send(seq, at, samples) {
      // A failed open is tried again with the next send.
      opened ??= api.journalOpen({ ...head, ...place() }).catch((failure: unknown) => {
        opened = null;
        throw failure;
      });
      await opened;
      await api.journalAppend(head.capture, seq, at, samples);
    },
    failed: onFailure,
  };
}

// Deletes the capture's journal once `after` settles; a capture without an open journal (a
// take cut from a run, one spooled in an earlier session) has nothing to close.
export function closeJournal(capture: string, after: Promise<unknown> = Promise.resolve()): void {
  if (!open.has(capture)) return;
  void after
    .catch(() => {})
    .then(() => api.journalClose(capture))
    .then(
      () => open.delete(capture),
      (failure: unknown) => {
        open.delete(capture);
        console.error("journal not closed", capture, failure);
      },
    );
}
