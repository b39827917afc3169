// The script import sheet: the preview read from a file or a subtitle track, the user's
// choices, the live result, and applying it to the open project.
import { computed, reactive } from "vue";
import { api } from "../../bridge/api";
import type { ScriptPreview, SubtitleTrack } from "../../bridge/command_records";
import { errorText, isCancelled } from "../../bridge/errors";
import { appState, setStatus, takeBusy } from "../../state/app_state";
import { openMenuAt, type MenuItem } from "../../overlays/menu_state";
import { flush, markScriptAndState, onProjectClose, pushUndo, store, undo } from "../../state/project/project_store";
import { mediaLists } from "../../state/project/open_project";
import { addRevision, nextRoleId } from "../../model/script_model";
import { langName } from "../../texts/format";
import { text } from "../../texts/text";
import { detectHeader, guessColumns, type ColumnMap } from "./columns";
import { changeCells, undoCells, type CellChange, type EditBatch, type EditedLine } from "./cell_edits";
import { buildDrafts, type CellEdit } from "./drafts";
import { autoOrigin } from "./placement";
import { checkPlan, makePlan, roleKey, type ImportMode } from "./plan";

export type { ScriptPreview, SubtitleTrack };

export const sheet = reactive({
  preview: null as ScriptPreview | null,
  header: false,
  map: null as ColumnMap | null,
  tcFps: 25,
  origin: 0,
  mode: "append" as ImportMode,
  roles: new Map<string, string>(),
  edits: new Map<number, CellEdit>(),
  undone: [] as EditBatch[],
  dropSigns: true,
  merge: false,
  error: "",
  busy: false,
});

onProjectClose(() => (sheet.preview = null));

const draftOptions = () => ({
  header: sheet.header, map: sheet.map!, origin: sheet.origin, tcFps: sheet.tcFps, edits: sheet.edits, dropSigns: sheet.dropSigns, merge: sheet.merge,
});

function resetEdits(): void {
  sheet.edits = new Map();
  sheet.undone = [];
}

// A cell edit of one resulting line; a change that alters nothing records nothing.
export function editLine(line: EditedLine, change: CellChange): void {
  if (!sheet.preview || !sheet.map) return;
  const batch = changeCells(sheet.edits, sheet.preview.rows, { text: sheet.map.text, role: sheet.map.role }, line, change);
  if (batch) sheet.undone.push(batch);
}

export function undoEdit(): void {
  const batch = sheet.undone.pop();
  if (batch) undoCells(sheet.edits, batch);
}

export function openSheet(preview: ScriptPreview, mode: ImportMode = "append"): void {
  const project = store.project;
  if (!project) return;
  sheet.preview = preview;
  resetEdits();
  sheet.header = detectHeader(preview.rows);
  sheet.map = guessColumns(preview.rows, sheet.header);
  sheet.roles = new Map();
  sheet.mode = project.script.lines.length === 0 ? "append" : mode;
  sheet.tcFps = project.fps;
  sheet.error = "";
  sheet.origin = 0;
  const { drafts } = buildDrafts(preview.rows, draftOptions());
  sheet.origin = autoOrigin(drafts, project.frames / project.fps, project.clock.origin / project.fps);
}

const readFailed = (failure: unknown) => setStatus("err", () => text("scriptImport.readFailed", { reason: errorText(failure) }));

export async function readScriptFile(mode: ImportMode = "append"): Promise<void> {
  try {
    const preview = (await api.readScript(true, null)) as ScriptPreview | null;
    if (preview) openSheet(preview, mode);
  } catch (failure) {
    readFailed(failure);
  }
}

// "EN · English · Forced", or for a script file beside the film its label as written.
export function trackName(track: SubtitleTrack): string {
  const parts = track.file ? [track.label, text("scriptImport.besideVideo")] : [track.label.toUpperCase()];
  if (track.language) parts.push(langName(track.language));
  if (track.title) parts.push(track.title);
  return parts.filter((part) => part.trim() !== "").join(" · ");
}

async function openTrack(id: string, name: string, mode: ImportMode): Promise<void> {
  try {
    openSheet((await api.subtitleScript(id, name)) as ScriptPreview, mode);
  } catch (failure) {
    readFailed(failure);
  }
}

async function extractTracks(id: string, mode: ImportMode): Promise<void> {
  appState.job = { kind: "subtitles", stage: "subtitles", done: 0 };
  setStatus("busy", () => text("scriptImport.extracting"), undefined, [
    { label: text("common.cancel"), run: () => void api.extractSubtitlesCancel().catch(() => {}) },
  ]);
  try {
    const { tracks } = (await api.extractSubtitles(id)) as { tracks: SubtitleTrack[] };
    if (tracks.length === 0) return setStatus("ok", () => text("scriptImport.noneInVideo"));
    setStatus("ok", () => text("scriptImport.extracted", { n: tracks.length }));
    if (tracks.length === 1) await openTrack(id, tracks[0].name, mode);
  } catch (failure) {
    if (isCancelled(failure)) setStatus("idle", []);
    else setStatus("err", () => text("scriptImport.extractFailed", { reason: errorText(failure) }));
  } finally {
    if (appState.job?.kind === "subtitles") appState.job = null;
  }
}

// Opening an import: for a project with a video, a menu of its subtitle tracks (or the entry
// that extracts them) and "From a file…"; otherwise, or without an anchor, the file dialog.
export async function openScriptImport(anchor?: HTMLElement, mode: ImportMode = "append"): Promise<void> {
  const project = store.project;
  if (!project || takeBusy() || sheet.busy) return;
  const fromFile = () => void readScriptFile(mode);
  if (!anchor || project.project.kind !== "video") return fromFile();
  let found: { tracks: SubtitleTrack[]; extractable: boolean } = { tracks: [], extractable: false };
  try {
    found = (await api.projectSubtitles(project.id)) as typeof found;
  } catch {
    // no tracks to offer
  }
  const items: MenuItem[] = found.tracks.map((track) => ({
    label: text("scriptImport.videoSub", { name: trackName(track) }),
    run: () => void openTrack(project.id, track.name, mode),
  }));
  if (found.extractable && found.tracks.length === 0) {
    items.push({ label: text("scriptImport.extract"), disabled: appState.job !== null, run: () => void extractTracks(project.id, mode) });
  }
  if (items.length === 0) return fromFile();
  items.push({ kind: "sep" }, { label: text("scriptImport.fromFileItem"), run: fromFile });
  openMenuAt(anchor, items);
}

export async function changeEncoding(encoding: string): Promise<void> {
  try {
    const preview = (await api.readScript(false, encoding)) as ScriptPreview;
    sheet.preview = preview;
    resetEdits();
    sheet.header = detectHeader(preview.rows);
    sheet.map = guessColumns(preview.rows, sheet.header);
  } catch (failure) {
    sheet.error = errorText(failure);
  }
}

export function setHeader(on: boolean): void {
  sheet.header = on;
  sheet.map = guessColumns(sheet.preview!.rows, on);
}

// The file's role texts (as first written) with their line counts and chosen project roles.
export const fileRoles = computed(() => {
  const project = store.project;
  if (!sheet.preview || !sheet.map || sheet.map.role < 0 || !project) return [];
  const counts = new Map<string, { name: string; n: number }>();
  for (const draft of result.value?.drafts ?? []) {
    if (draft.role === "") continue;
    const entry = counts.get(roleKey(draft.role)) ?? { name: draft.role, n: 0 };
    entry.n++;
    counts.set(roleKey(draft.role), entry);
  }
  return [...counts].map(([key, { name, n }]) => {
    const same = project.script.roles.find((role) => role.name.trim().toLowerCase() === name.trim().toLowerCase());
    return { key, name, n, choice: sheet.roles.get(key) ?? same?.id ?? "+" };
  });
});

export const result = computed(() => {
  const project = store.project;
  if (!sheet.preview || !sheet.map || !project) return null;
  const { drafts, counts } = buildDrafts(sheet.preview.rows, draftOptions());
  return { drafts, counts };
});

export const plan = computed(() => {
  const project = store.project;
  const drafts = result.value?.drafts;
  if (!project || !drafts || !sheet.map) return null;
  const roleIds = new Map(fileRoles.value.map((role) => [role.key, role.choice]));
  return makePlan({ drafts, map: sheet.map, mode: sheet.mode, script: project.script, media: mediaLists(project), fps: project.fps, frames: project.frames, roleIds });
});

export const check = computed(() => {
  const project = store.project;
  if (!project || !plan.value || !result.value || !sheet.map) return null;
  const newRoles = fileRoles.value.filter((role) => role.choice === "+").length;
  return checkPlan(plan.value, sheet.map, result.value.counts.removed, project.script.roles, newRoles);
});

const linesText = (n: number) => text("library.linesWord", { n });

export async function applySheet(): Promise<void> {
  const project = store.project;
  const preview = sheet.preview;
  if (!project || !preview || sheet.busy || check.value !== null || !plan.value || !sheet.map) return;
  sheet.busy = true;
  try {
    const removedStates = plan.value.removed.map((id) => `line:${id}`);
    pushUndo("import", ["script", ...removedStates]);
    const roleIds = new Map<string, string>();
    for (const role of fileRoles.value) {
      if (role.choice !== "+") {
        roleIds.set(role.key, role.choice);
        continue;
      }
      const id = nextRoleId(project.script.roles);
      project.script.roles.push({ id, name: role.name.slice(0, 60) });
      roleIds.set(role.key, id);
    }
    const final = makePlan({
      drafts: result.value!.drafts, map: sheet.map, mode: sheet.mode, script: project.script, media: mediaLists(project),
      fps: project.fps, frames: project.frames, roleIds,
    });
    project.script.lines = final.lines;
    let message: string;
    if (sheet.mode === "revise") {
      const added = final.planned.filter((p) => p.change === "new").length;
      const changed = final.planned.filter((p) => p.change === "changed").length;
      const removed = final.cut + final.dropped;
      addRevision(project.script, { at: new Date().toISOString(), from: preview.name, kind: "script", added, changed, removed });
      message = text("scriptImport.revised", { rev: final.rev, name: preview.name, added, changed, removed });
    } else {
      const lines = linesText(final.planned.length);
      message = final.untimed > 0
        ? text("scriptImport.importedUntimed", { lines, name: preview.name, untimed: final.untimed })
        : text("scriptImport.imported", { lines, name: preview.name });
    }
    for (const id of final.removed) delete project.state.lines[id];
    markScriptAndState();
    try {
      await flush(project.id);
    } catch (failure) {
      undo();
      sheet.error = text("scriptImport.saveFailed", { reason: errorText(failure) });
      return;
    }
    sheet.preview = null;
    setStatus("ok", message);
  } finally {
    sheet.busy = false;
  }
}

// The summary line's items, warnings marked.
export const summary = computed(() => {
  const r = result.value;
  const p = plan.value;
  const preview = sheet.preview;
  if (!r || !p || !preview) return [];
  const items: { text: string; warn?: boolean }[] = [{ text: linesText(p.planned.length) }];
  const add = (n: number, key: Parameters<typeof text>[0], warn = false) => n > 0 && items.push({ text: text(key, { n }), warn });
  add(preview.cleaned.tags, "scriptImport.sum.tags");
  add(preview.cleaned.drawings, "scriptImport.sum.drawings");
  add(preview.cleaned.comments, "scriptImport.sum.comments");
  add(r.counts.signs, "scriptImport.sum.signs");
  add(r.counts.songs, "scriptImport.sum.songs");
  add(r.counts.merged, "scriptImport.sum.merged");
  add(r.counts.split, "scriptImport.sum.split", true);
  add(r.counts.removed, "scriptImport.removed");
  if (p.untimed > 0 && p.untimed === p.planned.length) items.push({ text: text("scriptImport.sum.untimedAll") });
  else add(p.untimed, "scriptImport.sum.untimedSome");
  add(p.outside, "scriptImport.sum.outside", true);
  add(r.counts.bad, "scriptImport.sum.bad", true);
  add(r.counts.empty, "scriptImport.sum.empty");
  if (sheet.mode === "revise") {
    const count = (change: string) => p.planned.filter((line) => line.change === change).length;
    add(count("new"), "scriptImport.sum.added");
    add(count("changed"), "scriptImport.sum.changed", true);
    add(count("same"), "scriptImport.sum.same");
    add(p.cut, "scriptImport.sum.cut", true);
    add(p.dropped, "scriptImport.sum.dropped", true);
  }
  if (sheet.mode === "replace") {
    add(p.removed.length, "scriptImport.sum.replaced", true);
    add(p.kept, "scriptImport.sum.kept");
  }
  return items;
});
