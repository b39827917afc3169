// The project store: the one open project, the operations that edit it, its undo history
// and its save queue. An edit pushes one undo entry, changes the project, marks the
// document dirty; the queue writes it through `save_edit`.
import { markRaw, reactive, ref } from "vue";
import { pageClock } from "../../audio/clock";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errors";
import { text } from "../../texts/text";
import { appState, clearBanner, setStatus, showBanner, takeBusy } from "../app_state";
import { jsonCopy } from "../json_copy";
import { prefs } from "../prefs";
import { saveState, setSaveFlusher } from "../save_state";
import { endAutoWindow, forgetAutoWindows, refitAutoWindow, rememberAutoWindow } from "./auto_window";
import { showProjectPicture, unloadPicture } from "./project_picture";
import { mediaLists, normalise, type OpenBundle, type OpenProject } from "./open_project";
import { SaveQueue, type DocName } from "./save_queue";
import { freshLineIds, sortLines, takesByLine, type LineState, type ScriptLine, type TakeMeta } from "../../model/script_model";
import { freshKeysOf } from "../../model/line_fresh_key";
import { showOriginalMissing } from "./original_film";
import { keepUnsavedCopy } from "./unsaved_copy";
import { UndoHistory, type UndoDocs } from "./undo_history";
import { isMixKey, mixRestore, mixSnapshot } from "./mix_undo";

export const store = reactive({ project: null as OpenProject | null });
// Bumped by every undo and redo, so that the title bar's buttons follow.
export const undoTick = ref(0);

const history = new UndoHistory(() => pageClock.now());

const queue = new SaveQueue(pageClock, (id, rev, script, state, mix) => api.saveEdit(id, rev, script, state, mix), {
  saving: (busy) => {
    if (busy) saveState.state = "saving";
    else if (saveState.state === "saving") saveState.state = "saved";
  },
  failed: (failure) => {
    if (failure === null) {
      saveState.state = saveState.state === "failed" ? "saved" : saveState.state;
      saveState.reason = "";
      return;
    }
    saveState.state = "failed";
    saveState.reason = errorText(failure);
    offerRecovery(failure);
  },
});
setSaveFlusher(() => queue.flush());

export const flush = (id?: string) => queue.flush(id);
export const unsaved = () => queue.unsaved();

export function markDirty(project: OpenProject, doc: DocName): void {
  queue.markDirty(project, doc);
}

const takeFields = ["rating", "note", "filmStart", "clock", "measured", "nudge"] as const;
// The session's voice settings, kept whole by undo: the shared sound, the roles' own, the
// roles' reference takes.
const soundParts = new Set(["fx", "roleFx", "refs"]);

// Snapshots and restores of the open project's documents, by undo key.
function docsOf(project: OpenProject): UndoDocs {
  return {
    snapshot(key) {
      if (key === "script") return JSON.stringify(project.script);
      if (isMixKey(key)) return mixSnapshot(project, key);
      if (soundParts.has(key)) return project.state[key] === undefined ? null : jsonCopy(project.state[key]);
      if (key.startsWith("line:")) {
        const state = project.state.lines[key.slice(5)];
        return state ? { ...state } : null;
      }
      if (key.startsWith("take:")) {
        const meta = project.state.takes[key.slice(5)];
        if (!meta) return null;
        return Object.fromEntries(takeFields.filter((field) => meta[field] !== undefined).map((field) => [field, jsonCopy(meta[field])]));
      }
      throw new Error(`no undo snapshot for ${key}`);
    },
    restore(key, value) {
      if (key === "script") {
        project.script = JSON.parse(value as string);
        appState.lineIx = Math.min(appState.lineIx, Math.max(0, project.script.lines.length - 1));
        return markDirty(project, "script");
      }
      if (isMixKey(key)) {
        mixRestore(project, key, value);
        return markDirty(project, "mix");
      }
      if (soundParts.has(key)) {
        if (value === null) delete project.state[key];
        else project.state[key] = jsonCopy(value);
        return markDirty(project, "state");
      }
      if (key.startsWith("line:")) {
        const id = key.slice(5);
        if (value === null) delete project.state.lines[id];
        else {
          const state = { ...(value as LineState) };
          if (state.star && !(takesByLine(project.takes).get(id) ?? []).includes(state.star)) delete state.star;
          project.state.lines[id] = state;
        }
        return markDirty(project, "state");
      }
      if (key.startsWith("take:")) {
        const meta: TakeMeta = (project.state.takes[key.slice(5)] ??= {});
        const saved = (value ?? {}) as TakeMeta;
        for (const field of takeFields) {
          if (saved[field] === undefined) delete meta[field];
          else meta[field] = saved[field] as never;
        }
        return markDirty(project, "state");
      }
    },
  };
}

export function pushUndo(label: string, keys: string[]): void {
  const project = store.project;
  if (project) history.push(project, label, keys, docsOf(project));
  undoTick.value++;
}

export function undo(): void {
  const project = store.project;
  if (project && !takeBusy() && history.undo(project, docsOf(project))) undoTick.value++;
}

export function redo(): void {
  const project = store.project;
  if (project && !takeBusy() && history.redo(project, docsOf(project))) undoTick.value++;
}

// Writes a change into every undo snapshot of a document key (see `UndoHistory.amend`).
export function amendHistory(key: string, change: (snapshot: unknown) => unknown): void {
  if (store.project) history.amend(store.project, key, change);
}

export const canUndo = () => (undoTick.value, store.project !== null && history.canUndo(store.project));
export const canRedo = () => (undoTick.value, store.project !== null && history.canRedo(store.project));

const lineOf = (project: OpenProject, id: string) => project.script.lines.find((line) => line.id === id);

type LineFields = Partial<Omit<ScriptLine, "id" | "window">>;

// Sets each given field, or removes it when empty; the text stays present. A new text refits
// a line that keeps its automatic window.
export function editLine(id: string, fields: LineFields, label = "line"): void {
  const project = store.project;
  const line = project && lineOf(project, id);
  if (!project || !line) return;
  pushUndo(label, ["script"]);
  const record = line as unknown as Record<string, unknown>;
  for (const [field, value] of Object.entries(fields)) {
    if (value === "" || value === null || value === undefined) delete record[field];
    else record[field] = value;
  }
  line.text ??= "";
  if (fields.text !== undefined) {
    refitAutoWindow(line, project.script.lines, project.fps, project.frames);
    sortLines(project.script.lines);
  }
  markDirty(project, "script");
}

export function setWindow(id: string, start: number, end: number): void {
  const project = store.project;
  const line = project && lineOf(project, id);
  if (!project || !line) return;
  pushUndo("window", ["script"]);
  endAutoWindow(id);
  const frames = Math.max(1, project.frames);
  const first = Math.min(Math.max(0, Math.round(start)), frames - 1);
  const last = Math.min(Math.max(first + 1, Math.round(end)), frames);
  line.window = [first, last];
  if (line.deadline !== undefined && line.deadline < last) line.deadline = last;
  sortLines(project.script.lines);
  appState.lineIx = project.script.lines.indexOf(line);
  markDirty(project, "script");
}

// A new empty line of two seconds at a frame of the film; at the last frame it lasts one
// frame. Answers the new line, or null when no window fits.
export function addLine(frame: number, roleId?: string): ScriptLine | null {
  const project = store.project;
  if (!project || project.frames < 1) return null;
  const start = Math.min(Math.max(0, Math.floor(frame)), project.frames - 1);
  const end = Math.min(start + Math.round(2 * project.fps), project.frames);
  if (end <= start) return null;
  pushUndo("add", ["script"]);
  const [id] = freshLineIds([""], project.script, mediaLists(project));
  const line: ScriptLine = { id, text: "", window: [start, end], ...(roleId ? { roleId } : {}) };
  project.script.lines.push(line);
  sortLines(project.script.lines);
  appState.lineIx = project.script.lines.indexOf(line);
  rememberAutoWindow(line);
  markDirty(project, "script");
  return line;
}

export function markScriptAndState(): void {
  if (!store.project) return;
  markDirty(store.project, "script");
  markDirty(store.project, "state");
}

// Reads the media lists again after takes changed: the pending saves go first, then only the
// take, trash and processed lists, cues, room tone and freshness are taken from a new open.
export async function refreshMediaLists(): Promise<void> {
  const project = store.project;
  if (!project) return;
  // The freshness map answered next covers what was saved; edits made after it are not.
  if (await queue.flush(project.id).then(() => true, () => false)) project.freshKeys = freshKeysOf(project.state, project.script.lines);
  const bundle = (await api.open(project.id)) as unknown as OpenBundle;
  if (store.project !== project) return;
  project.takes = bundle.takes ?? [];
  project.trash = bundle.trash ?? [];
  project.processed = bundle.processed ?? [];
  project.cues = bundle.cues;
  project.roomTone = bundle.roomTone;
  project.fresh = bundle.fresh;
}

let opening = false;

export async function openProject(id: string): Promise<boolean> {
  if (opening || takeBusy()) return false;
  opening = true;
  try {
    if (store.project && !(await closeProject())) return false;
    const project = normalise((await api.open(id)) as unknown as OpenBundle);
    store.project = project;
    project.closed = markRaw(project.closed);
    history.reset(project);
    undoTick.value++;
    appState.S = { id: project.id, title: project.project.title, short: project.project.short ?? null };
    appState.lineIx = 0;
    document.body.dataset.aspect = project.film?.aspect ?? "landscape";
    showProjectPicture(project);
    const lines = project.script.lines.length > 0;
    appState.view = lines && ["markup", "rec", "fx", "out"].includes(prefs.view) ? prefs.view : lines ? "rec" : "markup";
    appState.screen = "studio";
    clearBanner();
    if (project.original?.state === "missing") showOriginalMissing(project);
    return true;
  } catch (failure) {
    showBanner(() => text("library.openFailed", { reason: errorText(failure) }));
    return false;
  } finally {
    opening = false;
  }
}

const closeHooks: (() => void)[] = [];
export const onProjectClose = (hook: () => void) => closeHooks.push(hook);

// Writes the pending saves, then lets the project go; answers false (and keeps it open)
// when the saves fail.
export async function closeProject(): Promise<boolean> {
  const project = store.project;
  if (!project) return true;
  try {
    await queue.flush(project.id);
  } catch (failure) {
    showBanner(() => text("library.closeFailed", { reason: errorText(failure) }), false, recoveryActions());
    return false;
  }
  letGo(project);
  return true;
}

function letGo(project: OpenProject): void {
  project.closed.abort();
  forgetAutoWindows();
  for (const hook of closeHooks) hook();
  unloadPicture();
  queue.discard(project.id);
  store.project = null;
  appState.S = null;
  appState.selTake = null;
  saveState.state = "saved";
  saveState.reason = "";
  undoTick.value++;
}

// After a failed save the unsaved documents stay in memory; the user may open the project
// again from disk (dropping them) or close it after a copy of them is kept.
function recoveryActions() {
  return [
    { label: "store.reopen" as const, run: () => void reopenFromDisk() },
    { label: "store.closeKeeping" as const, run: () => void closeKeepingCopy() },
  ];
}

function offerRecovery(failure: unknown): void {
  const reason = errorText(failure);
  showBanner(() => text("store.notSaved", { reason }), false, recoveryActions());
}

export async function reopenFromDisk(): Promise<void> {
  const project = store.project;
  if (!project) return;
  letGo(project);
  await openProject(project.id);
}

export async function closeKeepingCopy(): Promise<void> {
  const project = store.project;
  if (!project) return;
  const docs = queue.dirtyDocs(project.id);
  const kept = keepUnsavedCopy(project, docs);
  letGo(project);
  clearBanner();
  appState.screen = "library";
  setStatus("ok", () => text("store.copyKept", { key: kept }));
}

export async function toLibrary(): Promise<boolean> {
  if (takeBusy()) return false;
  if (!(await closeProject())) return false;
  appState.screen = "library";
  return true;
}
