// The take editor's state and operations: one take of the current line opened with its edit
// document, previews through the native renderer, saving as a new take, and giving a piece
// to another line. The source take never changes; an edited take reopens as its source with
// its edit list.
import { markRaw, reactive } from "vue";
import type { Decoded } from "../audio/decoded_cache";
import type { Spectrogram } from "../audio/messages";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { studioUrl } from "../bridge/studio_url";
import { lineOfTakeFile } from "../model/script_model";
import { playingKey, playTake, playUrl, stopPlayback } from "../playback/playback";
import { takeName, takeUrl } from "../playback/take_audio";
import { projectTakeStart } from "../playback/take_placement";
import { addSavedTake, savedTakeOf } from "../saving/add_saved_take";
import type { OpenProject } from "../state/project/open_project";
import { formatNumber, text } from "../texts/text";
import { cutRanges, toCut } from "./cut_map";
import { makeEdit, newDoc, pushEdits, redoDoc, undoDoc, type Edit, type EditDoc, type EditOp } from "./edit_doc";
import { editOrigin, pieceEdits } from "./give_piece";
import { takesServices as services, whenProjectCloses } from "./services";

export const editor = reactive({
  file: null as string | null, // the take the edits apply to
  opened: null as string | null, // the take that was opened
  d: null as EditDoc | null,
  sel: null as [number, number] | null,
  at: null as number | null,
  band: null as [number, number] | null,
  pick: null as number | null,
  spec: false,
  gain: -6,
  breath: -15,
  heal: -24,
  busy: false,
  audio: null as Decoded | null,
  spectrum: null as Spectrogram | null,
  failed: null as string | null, // why the take did not open
});

// The documents of the open project by opened take.
const docs = new Map<string, EditDoc>();
let docsOf: OpenProject | null = null;
let openRun = 0;
let previewRun = 0;

const openProject = () => services().store.project;
const previewKey = (file: string) => `edit:${file}`;

whenProjectCloses(() => {
  docs.clear();
  docsOf = null;
  closeEditor();
});

export const editorOpen = () => editor.opened !== null;
export const edits = (): Edit[] => editor.d?.edits ?? [];
export const takeLength = () => editor.audio?.buf.duration ?? 0;

function clearMarks(): void {
  editor.sel = null;
  editor.at = null;
  editor.band = null;
  editor.pick = null;
}

export async function openEditor(file: string): Promise<void> {
  const project = openProject();
  if (!project) return;
  if (docsOf !== project) docs.clear();
  docsOf = project;
  const meta = project.state.takes[file];
  const source = meta?.kind === "edit" && meta.source && project.takes.some((take) => take.file === meta.source) ? meta.source : null;
  let doc = docs.get(file);
  if (!doc) docs.set(file, (doc = newDoc(source ? (meta?.edits ?? []) : [])));
  const run = ++openRun;
  Object.assign(editor, { file: source ?? file, opened: file, d: doc, audio: null, spectrum: null, failed: null });
  clearMarks();
  try {
    const decoded = await services().decoded.decoded(project.id, takeUrl(project.id, editor.file!));
    if (run === openRun && openProject() === project) editor.audio = markRaw(decoded);
  } catch (failure) {
    if (run !== openRun || openProject() !== project) return;
    const reason = errorText(failure);
    editor.failed = reason;
    services().setStatus("err", () => text("editor.openFailed", { take: takeName(file), reason }));
  }
}

export function closeEditor(): void {
  openRun++;
  previewRun++;
  if (editor.file && playingKey() === previewKey(editor.file)) stopPlayback();
  Object.assign(editor, { file: null, opened: null, d: null, audio: null, spectrum: null, failed: null, busy: false });
  clearMarks();
}

// The editor's take is no longer a take of the current line (line changed, take trashed).
export function editorTakeGone(): boolean {
  const project = openProject();
  const opened = editor.opened;
  if (!opened) return false;
  if (!project) return true;
  const line = project.script.lines[services().app.lineIx];
  return !line || lineOfTakeFile(opened) !== line.id || !project.takes.some((take) => take.file === opened);
}

// The analysis worker's spectrogram of the take, once.
export async function loadSpectrum(): Promise<void> {
  const audio = editor.audio;
  if (!audio || editor.spectrum) return;
  const run = openRun;
  const spectrum = await services().spectrogram(audio.buf.getChannelData(0), audio.buf.sampleRate).catch(() => null);
  if (run === openRun && spectrum) editor.spectrum = markRaw(spectrum);
}

export function addEdit(op: EditOp): void {
  const doc = editor.d;
  if (!doc) return;
  const edit = makeEdit(op, editor.sel, editor.band, editor);
  if (!edit) return;
  pushEdits(doc, [...doc.edits, edit]);
  editor.pick = doc.edits.length - 1;
}

export function removeEdit(index: number): void {
  const doc = editor.d;
  if (!doc || index < 0 || index >= doc.edits.length) return;
  pushEdits(doc, doc.edits.filter((_, at) => at !== index));
  editor.pick = null;
}

export function undoEdit(): void {
  if (editor.d && undoDoc(editor.d)) editor.pick = null;
}

export function redoEdit(): void {
  if (editor.d && redoDoc(editor.d)) editor.pick = null;
}

const listenStart = () => editor.sel?.[0] ?? editor.at ?? 0;

// Space plays the edited take, Shift+Space the source; either again stops it. A newer
// request, a closed editor or another project drops a preview's answer.
export async function previewEdits(raw: boolean): Promise<void> {
  const project = openProject();
  const file = editor.file;
  if (!project || !file || !editor.d) return;
  const list = editor.d.edits;
  const start = listenStart();
  if (raw || list.length === 0) {
    previewRun++;
    if (playingKey() === file) return stopPlayback();
    return playTake(file, false, start);
  }
  if (playingKey() === previewKey(file)) return stopPlayback();
  if (editor.busy) return;
  const run = ++previewRun;
  editor.busy = true;
  let name: string;
  try {
    name = await api.previewEdit(project.id, file, list);
  } catch (failure) {
    if (run !== previewRun || openProject() !== project) return;
    const reason = errorText(failure);
    services().setStatus("err", () => text("editor.previewFailed", { reason }));
    return;
  } finally {
    editor.busy = false;
  }
  if (run !== previewRun || openProject() !== project || editor.file !== file) return;
  const url = studioUrl(project.id, `processed/preview/${name}`);
  await playUrl(url, previewKey(file), text("editor.edited", { take: takeName(file) }), toCut(start, cutRanges(list)));
}

function origin(project: OpenProject): number {
  const opened = editor.opened!;
  const start = projectTakeStart(project, opened, editor.audio?.span ?? null);
  return editOrigin(project.state.takes[opened], start);
}

async function render(project: OpenProject, list: Edit[], to: string | null): Promise<string | null> {
  editor.busy = true;
  try {
    await services().flush(project.id);
    const saved = savedTakeOf(await api.renderEdit(project.id, editor.file!, list, origin(project), to));
    await addSavedTake(project.id, saved);
    return saved.file;
  } finally {
    editor.busy = false;
  }
}

export async function saveEdits(): Promise<void> {
  const project = openProject();
  const file = editor.file;
  const list = edits();
  if (!project || !file || list.length === 0 || editor.busy) return;
  try {
    const saved = await render(project, list, null);
    if (openProject() !== project || !saved) return;
    services().app.selTake = saved;
    services().setStatus("ok", () => text("editor.rendered", { take: takeName(saved), source: takeName(file), n: list.length }));
  } catch (failure) {
    if (openProject() !== project) return;
    const reason = errorText(failure);
    services().setStatus("err", () => text("editor.renderFailed", { reason }));
  }
}

export async function giveToLine(line: string): Promise<void> {
  const project = openProject();
  const file = editor.file;
  const sel = editor.sel;
  if (!project || !file || !sel || editor.busy) return;
  const list = pieceEdits(edits(), sel, takeLength());
  if (!list) return;
  try {
    const saved = await render(project, list, line);
    if (openProject() !== project || !saved) return;
    const [from, to] = sel.map((t) => formatNumber(t, 2));
    services().setStatus("ok", () => text("editor.given", { from, to, source: takeName(file), take: takeName(saved), line }));
  } catch (failure) {
    if (openProject() !== project) return;
    const reason = errorText(failure);
    services().setStatus("err", () => text("editor.giveFailed", { reason }));
  }
}
