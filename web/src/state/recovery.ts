// The takes that did not reach their project and the interrupted recordings the journal
// holds, as the status bar counts and lists them. Take saving fills the first list; the
// journal list is read from the native side.
import { reactive } from "vue";
import { api, type UnsavedTake } from "../bridge/api";

export interface HeldTake extends UnsavedTake {
  seconds: number;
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

// Every spooled take joins the list as kept on disk.
export async function loadSpool(): Promise<void> {
  const spooled = rows(await api.listSpool());
  const known = new Set(recovery.takes.map((take) => take.capture));
  for (const row of spooled) {
    const capture = textOr(row.capture, "") ?? "";
    if (known.has(capture)) continue;
    recovery.takes.push({
      project: textOr(row.project, "") ?? "",
      title: textOr(row.title, "") ?? "",
      line: textOr(row.line, "") ?? "",
      capture,
      error: row.error,
      meta: row.meta,
      seconds: numberOr0(row.secs),
      spooled: true,
      spoolError: null,
    });
  }
}

// The journals left by interrupted recordings; answers whether one showed up that was not
// listed before.
export async function listInterrupted(openJournals: ReadonlySet<string> = new Set()): Promise<boolean> {
  const listed = new Set(recovery.leftovers.map((leftover) => leftover.capture));
  recovery.leftovers = rows(await api.journalList())
    .filter((row) => !openJournals.has(String(row.capture)))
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
