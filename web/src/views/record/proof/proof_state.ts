// The take proofs of the open project: loaded for the current line, made one at a time by the
// recognition on this computer, compared with the text each take was recorded with, and the
// text fill of free takes' empty lines.
import { reactive, watch } from "vue";
import { api } from "../../../bridge/api";
import type { ModelsInfo, Proof } from "../../../bridge/command_records";
import { errorText } from "../../../bridge/errors";
import { platform } from "../../../bridge/ipc.js";
import { lineOfTakeFile, takeNumberOfFile, takesByLine, type ScriptLine } from "../../../model/script_model";
import { proofView, type ProofView } from "../../../proof/alignment";
import { FillQueue, fillMode } from "../../../proof/fill_queue";
import { heardText } from "../../../proof/words";
import { proofSummary, recordedText } from "../../../proof/summary";
import { appState, setStatus, takeBusy } from "../../../state/app_state";
import { prefs } from "../../../state/prefs";
import { markDirty, onProjectClose, pushUndo, store } from "../../../state/project/project_store";
import { boldPart, richText, text } from "../../../texts/text";

export const proofs = reactive({
  proofs: {} as Record<string, Proof>,
  busy: null as string | null,
  models: null as ModelsInfo | null,
});
let request = 0;
let modelsAsked = false;

async function readModels(): Promise<void> {
  modelsAsked = true;
  try {
    proofs.models = await api.autoModels();
  } catch {
    modelsAsked = false; // asked again the next time it matters
  }
}

// Another project reads the models again: they may have come or gone meanwhile.
export function forgetProofs(): void {
  proofs.proofs = {};
  proofs.busy = null;
  proofs.models = null;
  modelsAsked = false;
  request++;
  fills.clear();
}

export function proofAvailable(): boolean {
  if (!modelsAsked) void readModels();
  return proofs.models?.packs.some((pack) => (pack.id === "turbo" || pack.id === "large") && pack.missing === 0) ?? false;
}

const lineOf = (file: string): ScriptLine | undefined => {
  const id = lineOfTakeFile(file);
  return store.project?.script.lines.find((line) => line.id === id);
};

export async function loadProofs(line: string): Promise<void> {
  const project = store.project;
  if (!project) return;
  try {
    const answer = await api.takeProofs(project.id, line);
    if (store.project !== project) return;
    const next = { ...proofs.proofs };
    for (const file of takesByLine(project.takes).get(line) ?? []) delete next[file];
    proofs.proofs = { ...next, ...answer };
  } catch {
    // a line whose proofs cannot be read shows none
  }
}

// Views by proof and text, so that a list of takes compares each once.
const views = new WeakMap<Proof, Map<string, ProofView>>();

export function proofViewOf(file: string): ProofView | null {
  const project = store.project;
  const proof = proofs.proofs[file];
  const line = lineOf(file);
  if (!project || !proof || !line) return null;
  const said = recordedText(line, project.state.takes[file], project.state.lines[line.id]?.short === true);
  let byText = views.get(proof);
  if (!byText) views.set(proof, (byText = new Map()));
  let view = byText.get(said);
  if (!view) {
    const end = project.takes.find((take) => take.file === file)?.seconds ?? 0;
    byText.set(said, (view = proofView(proof, said, end)));
  }
  return view;
}

const takeName = (file: string) => boldPart(text("takes.take", { take: takeNumberOfFile(file) ?? file }));

async function recognise(file: string): Promise<Proof> {
  const project = store.project!;
  const proof = await api.proofTake(project.id, file);
  if (store.project === project) proofs.proofs = { ...proofs.proofs, [file]: proof };
  return proof;
}

export async function proofTake(file: string): Promise<void> {
  const project = store.project;
  if (!project || proofs.busy !== null || !proofAvailable()) return;
  const mine = ++request;
  proofs.busy = file;
  try {
    await recognise(file);
    const view = proofViewOf(file);
    if (store.project === project && view) setStatus("ok", () => richText("proof.done", { take: takeName(file), issues: proofSummary(view.issues) }));
  } catch (failure) {
    if (store.project === project) setStatus("err", () => text("proof.failed", { reason: errorText(failure) }));
  } finally {
    if (request === mine) proofs.busy = null;
    fills.pump();
  }
}

export const canFill = (file: string) => proofAvailable() && proofs.busy === null && (lineOf(file)?.text ?? "x") === "";

// Recognises a free take and, while its line still has no text, writes the words heard into it.
async function fill(file: string, run: { stopped: boolean }): Promise<void> {
  const project = store.project;
  if (!project) return;
  const mine = ++request;
  proofs.busy = file;
  try {
    const proof = await recognise(file);
    const line = lineOf(file);
    const heard = heardText(proof.words);
    if (store.project !== project || !line || line.text !== "" || heard === "") return;
    pushUndo(`heard:${line.id}`, ["script"]);
    line.text = heard;
    markDirty(project, "script");
    if (!takeBusy()) setStatus("ok", () => text("proof.filled", { line: line.id, text: heard }));
  } catch (failure) {
    if (!run.stopped && !takeBusy() && store.project === project) setStatus("err", () => text("proof.failed", { reason: errorText(failure) }));
  } finally {
    if (request === mine) proofs.busy = null;
  }
}

export const fills = new FillQueue({
  mode: () => fillMode(prefs.freeFill, platform === "macos"),
  recordingBusy: () => takeBusy(),
  ready: () => store.project !== null && proofAvailable() && proofs.busy === null,
  fill,
  cancel: () => void api.proofCancel().catch(() => {}),
});

export function fillText(file: string): void {
  if (canFill(file)) void fill(file, { stopped: false }).finally(() => fills.pump());
}

export const queueFill = (file: string) => fills.queue(file);

// The selected take's proof for the prompter, while nothing records and the take was recorded
// with the text the line shows.
export function proofForPrompter(): ProofView | null {
  const project = store.project;
  const file = appState.selTake;
  const line = project?.script.lines[appState.lineIx];
  if (!project || !file || !line || takeBusy() || lineOfTakeFile(file) !== line.id) return null;
  const shortShown = project.state.lines[line.id]?.short === true && !!line.short;
  if (recordedText(line, project.state.takes[file], shortShown) !== (shortShown ? line.short : line.text)) return null;
  return proofViewOf(file);
}

// Proofs follow the open project's current line; the fill queue follows recording and its
// setting.
export function installProofs(): () => void {
  const current = () => (store.project ? `${store.project.id}\n${store.project.script.lines[appState.lineIx]?.id ?? ""}` : "");
  const stopLine = watch(current, () => {
    const id = store.project?.script.lines[appState.lineIx]?.id;
    if (id) void loadProofs(id);
  }, { immediate: true });
  const stopFill = watch(() => [appState.mode, prefs.freeFill], () => fills.changed());
  return () => {
    stopLine();
    stopFill();
  };
}

onProjectClose(() => {
  forgetProofs();
  void api.proofCancel().catch(() => {});
});
