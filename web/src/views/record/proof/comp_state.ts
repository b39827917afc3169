// The comp draft of the Record timeline: phrases of the current line's takes put together,
// then rendered by the native side into a new take of the line.
import { reactive } from "vue";
import { api } from "../../../bridge/api";
import { errorText } from "../../../bridge/errors";
import { takeNumberOfFile } from "../../../model/script_model";
import { ask } from "../../../overlays/confirm";
import { addPhrase, compRecipe, dropPhrase, movePhrase, type Phrase, type PhrasePart } from "../../../proof/comp_draft";
import { addSavedTake, savedTakeOf } from "../../../saving/add_saved_take";
import { appState, setStatus } from "../../../state/app_state";
import { flush, onProjectClose, store } from "../../../state/project/project_store";
import { text } from "../../../texts/text";

export const comp = reactive({ line: "", segs: [] as Phrase[], sel: null as number | null, busy: false });

const currentLine = () => store.project?.script.lines[appState.lineIx]?.id ?? "";

export const compPhrases = (): Phrase[] | null => (comp.line !== "" && comp.line === currentLine() && comp.segs.length > 0 ? comp.segs : null);

// A stretch [t0, t1) of film time over a take of the current line that starts at `start`
// and lasts `duration` seconds.
export function addToComp(take: string, start: number, duration: number, t0: number, t1: number): void {
  const line = currentLine();
  if (!line) return;
  const segs = addPhrase(comp.line === line ? comp.segs : [], take, start, duration, t0, t1);
  if (!segs) return;
  Object.assign(comp, { line, segs, sel: null });
}

export function moveCompPhrase(index: number, t0: number, t1: number, part: PhrasePart, duration: number): void {
  comp.segs = movePhrase(comp.segs, index, t0, t1, part, duration);
}

export function dropCompPhrase(index: number): void {
  comp.segs = dropPhrase(comp.segs, index);
  comp.sel = null;
}

function forget(): void {
  Object.assign(comp, { line: "", segs: [], sel: null });
}

export async function clearComp(): Promise<void> {
  const n = comp.segs.length;
  if (n > 0 && !(await ask({ title: text("confirm.clearComp"), body: text("confirm.clearCompBody", { n }), ok: text("confirm.clearCompOk") }))) return;
  forget();
}

export async function buildComp(): Promise<void> {
  const project = store.project;
  const phrases = compPhrases();
  if (!project || !phrases || comp.busy) return;
  comp.busy = true;
  const { origin, recipe } = compRecipe(phrases);
  try {
    await flush(project.id);
    const saved = savedTakeOf(await api.renderComp(project.id, comp.line, recipe, origin, []));
    await addSavedTake(project.id, saved);
    if (store.project !== project) return;
    forget();
    setStatus("ok", () => text("rec.compDone", { take: takeNumberOfFile(saved.file) ?? saved.file, n: recipe.length }));
  } catch (failure) {
    if (store.project === project) setStatus("err", () => text("rec.compFailed", { reason: errorText(failure) }));
  } finally {
    comp.busy = false;
  }
}

onProjectClose(() => {
  forget();
  comp.busy = false;
});
