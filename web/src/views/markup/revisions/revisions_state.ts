// The revisions dialog: its tab, the shift ranges of a conform (from an EDL or typed), the
// conform applied as one undo step, and the session report with its export.
import { computed, reactive } from "vue";
import { api } from "../../../bridge/api";
import type { LineReport } from "../../../bridge/command_records";
import { errorText } from "../../../bridge/errors";
import { addRevision, currentRevision, lineIdsWithTakes, lineOfTakeFile, takesByLine } from "../../../model/script_model";
import { conformChanges, moveTake, planConform } from "../../../revisions/conform";
import type { ShiftRange } from "../../../revisions/shift_lookup";
import { appState, setStatus, takeBusy } from "../../../state/app_state";
import { flush, markScriptAndState, onProjectClose, pushUndo, store, undo } from "../../../state/project/project_store";
import { text } from "../../../texts/text";
import { selectLine } from "../markup_actions";

export type RevisionsTab = "log" | "conform" | "report";

export const revisions = reactive({
  open: false,
  tab: "log" as RevisionsTab,
  ranges: [] as ShiftRange[],
  edl: false,
  from: "",
  error: "",
  busy: false,
  rows: [] as LineReport[],
});

onProjectClose(() => {
  Object.assign(revisions, { open: false, ranges: [], edl: false, from: "", error: "", busy: false, rows: [] });
});

export function openRevisions(): void {
  revisions.open = true;
  if (revisions.tab === "report") void loadReport();
}

export function showTab(tab: RevisionsTab): void {
  revisions.tab = tab;
  if (tab === "report") void loadReport();
}

export async function readEdl(): Promise<void> {
  const project = store.project;
  if (!project || revisions.busy) return;
  revisions.busy = true;
  try {
    const read = await api.readEdl(project.id);
    if (!read || store.project !== project) return;
    Object.assign(revisions, { ranges: read.ranges, edl: true, from: read.name, error: "" });
  } catch (failure) {
    revisions.error = errorText(failure);
  } finally {
    revisions.busy = false;
  }
}

// A range from the picture's frame to the film's end, shifted by nothing yet.
export function addRange(frame: number): void {
  const project = store.project;
  if (!project || revisions.edl) return;
  const from = Math.max(0, Math.min(Math.round(frame), Math.max(0, project.frames - 1)));
  revisions.ranges = [...revisions.ranges, { from, to: Math.max(from + 1, project.frames), shift: 0 }];
}

export function setRange(index: number, fields: Partial<ShiftRange>): void {
  revisions.ranges = revisions.ranges.map((range, k) => (k === index ? { ...range, ...fields } : range));
}

export function dropRange(index: number): void {
  revisions.ranges = revisions.ranges.filter((_, k) => k !== index);
}

export function manualRanges(): void {
  Object.assign(revisions, { ranges: [], edl: false, from: "", error: "" });
}

// A shift as typed: a whole number, with "−" or "–" read as minus; null when it is none.
export function typedShift(input: string): number | null {
  const textValue = input.trim().replace(/[\u2212\u2013]/g, "-");
  return /^[+-]?\d+$/.test(textValue) ? Number(textValue) : null;
}

export const conformPlan = computed(() => {
  const project = store.project;
  if (!project) return null;
  const withTakes = lineIdsWithTakes([project.takes, project.trash]);
  const byLine = takesByLine(project.takes);
  return planConform({
    lines: project.script.lines,
    ranges: revisions.ranges.filter((range) => range.to > range.from),
    edl: revisions.edl,
    rev: currentRevision(project.script) + 1,
    last: project.frames,
    hasTakes: (id) => withTakes.has(id.toLowerCase()),
    takesOf: (id) => byLine.get(id) ?? [],
    meta: (file) => project.state.takes[file],
  });
});

export const canConform = computed(() => !revisions.busy && conformPlan.value !== null && conformChanges(conformPlan.value.counts));

export async function applyConform(): Promise<void> {
  const project = store.project;
  const plan = conformPlan.value;
  if (!project || !plan || takeBusy() || !canConform.value) return;
  revisions.busy = true;
  try {
    pushUndo("conform", ["script", ...plan.removed.map((id) => `line:${id}`), ...plan.movedTakes.map((file) => `take:${file}`)]);
    project.script.lines = plan.lines;
    const { moved, cut, removed } = plan.counts;
    addRevision(project.script, { at: new Date().toISOString(), from: revisions.edl ? revisions.from : "", kind: "conform", added: 0, changed: moved, removed: cut + removed });
    for (const file of plan.movedTakes) {
      moveTake((project.state.takes[file] ??= {}), plan.moves.get(lineOfTakeFile(file) ?? "") ?? 0, project.fps);
    }
    for (const id of plan.removed) delete project.state.lines[id];
    appState.lineIx = Math.min(appState.lineIx, Math.max(0, project.script.lines.length - 1));
    markScriptAndState();
    try {
      await flush(project.id);
    } catch (failure) {
      undo();
      revisions.error = text("revisions.conformFailed", { reason: errorText(failure) });
      return;
    }
    const lines = text("revisions.lines", { n: moved });
    const takes = text("revisions.takes", { n: plan.counts.takes });
    setStatus("ok", () => text("revisions.conformed", { lines, takes }));
    manualRanges();
  } finally {
    revisions.busy = false;
  }
}

// The lines of the latest revision in script order, each with its tag.
export const revisionLines = computed(() => {
  const script = store.project?.script;
  if (!script || script.revisions.length === 0) return [];
  const rev = currentRevision(script);
  return script.lines.flatMap((line, ix) => {
    if (line.rev !== rev && line.cut !== rev) return [];
    const tag = line.cut === rev ? "cut" : line.was ? "changed" : "new";
    return [{ line, ix, tag: tag as "cut" | "changed" | "new" }];
  });
});

export function goToLine(ix: number): void {
  revisions.open = false;
  selectLine(ix);
}

export async function loadReport(): Promise<void> {
  const project = store.project;
  if (!project) return;
  revisions.error = "";
  try {
    await flush(project.id);
    const rows = await api.sessionReport(project.id);
    if (store.project === project) revisions.rows = rows;
  } catch (failure) {
    if (store.project === project) revisions.error = text("revisions.reportFailed", { reason: errorText(failure) });
  }
}

export async function exportReport(): Promise<void> {
  const project = store.project;
  if (!project) return;
  try {
    await flush(project.id);
    const saved = await api.exportReport(project.id);
    if (saved) setStatus("ok", () => text("revisions.reportSaved", { name: saved.split("/").pop() ?? saved }));
  } catch (failure) {
    setStatus("err", () => text("revisions.reportNotSaved", { reason: errorText(failure) }));
  }
}
