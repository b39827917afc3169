// The automatic markup sheet: the model packs it needs, the run of the native job, the draft
// with its speakers' roles, and applying it to the open project in two undo steps (the new
// roles, then the lines).
import { computed, reactive } from "vue";
import { api } from "../../../bridge/api";
import type { AutoDraft, MarkupOptions, ModelsInfo } from "../../../bridge/command_records";
import { errorText, isCancelled } from "../../../bridge/errors";
import { keyOfCommand } from "../../../keys/bindings";
import { freshLineIds, lineIdsWithTakes } from "../../../model/script_model";
import { appState, setStatus } from "../../../state/app_state";
import { addRole } from "../../../state/project/cast";
import { mediaLists } from "../../../state/project/open_project";
import { markScriptAndState, onProjectClose, pushUndo, store } from "../../../state/project/project_store";
import { sendUsage } from "../../../telemetry/telemetry_prefs";
import { text } from "../../../texts/text";
import { spotting } from "../spotting_state";
import { firstChoices, markupPlan, plannedLines, type MarkupMode, type SpeakerChoice } from "./markup_plan";

export const autoMarkup = reactive({
  open: false,
  models: null as ModelsInfo | null,
  busy: null as null | "models" | "run",
  error: "",
  options: { language: null, translate: true, model: "turbo", speakers: null } as MarkupOptions,
  draft: null as AutoDraft | null,
  project: "",
  choices: [] as SpeakerChoice[],
  mode: "append" as MarkupMode,
  skipMusic: false,
  shown: 200,
});

function forgetDraft(): void {
  Object.assign(autoMarkup, { draft: null, project: "", choices: [], skipMusic: false, shown: 200 });
}

onProjectClose(() => {
  if (autoMarkup.busy === "run") void api.autoCancel().catch(() => {});
  Object.assign(autoMarkup, { open: false, busy: null, error: "" });
  forgetDraft();
});

export async function loadModels(): Promise<void> {
  try {
    autoMarkup.models = await api.autoModels();
  } catch (failure) {
    autoMarkup.error = errorText(failure);
  }
}

export function openAutoMarkup(): void {
  autoMarkup.open = true;
  autoMarkup.error = "";
  void loadModels();
}

// The packs a run needs: the recognition model, and translation from another language than
// Ukrainian.
export const neededPacks = computed(() => {
  const { model, translate, language } = autoMarkup.options;
  const ids = [model, ...(translate && language !== "uk" ? ["translate"] : [])];
  return ids.map((id) => autoMarkup.models?.packs.find((pack) => pack.id === id) ?? { id, size: 0, missing: 0 });
});
export const missingPacks = computed(() => (autoMarkup.models ? neededPacks.value.filter((pack) => pack.missing > 0) : []));

export async function modelOperation(run: () => Promise<unknown>): Promise<void> {
  if (autoMarkup.busy) return;
  autoMarkup.busy = "models";
  autoMarkup.error = "";
  try {
    await run();
  } catch (failure) {
    if (!isCancelled(failure)) autoMarkup.error = errorText(failure);
  } finally {
    autoMarkup.busy = null;
    if (appState.job?.kind === "models") appState.job = null;
    await loadModels();
  }
}

export const downloadMissing = () => modelOperation(() => api.autoDownload(missingPacks.value.map((pack) => pack.id)));
export const importModels = () => modelOperation(() => api.autoImportModels());
export const stopJob = () => void api.autoCancel().catch(() => {});

export const canRun = computed(
  () => autoMarkup.models !== null && missingPacks.value.length === 0 && autoMarkup.busy === null && store.project?.picture === true,
);

export async function runMarkup(): Promise<void> {
  const project = store.project;
  if (!project || !canRun.value) return;
  autoMarkup.busy = "run";
  autoMarkup.error = "";
  forgetDraft();
  const options = { ...autoMarkup.options };
  try {
    const draft = await api.autoMarkup(project.id, options);
    sendUsage("whisper_used");
    if (store.project !== project) return;
    Object.assign(autoMarkup, {
      draft,
      project: project.id,
      choices: firstChoices(draft.speakers, project.script.roles, (n) => text("autoMarkup.speaker", { n })),
      mode: project.script.lines.length > 0 ? "append" : "replace",
    });
  } catch (failure) {
    if (!isCancelled(failure) && store.project === project) autoMarkup.error = errorText(failure);
  } finally {
    autoMarkup.busy = null;
    if (appState.job?.kind === "auto") appState.job = null;
  }
}

export const shownDraft = computed(() => (autoMarkup.draft && autoMarkup.project === store.project?.id ? autoMarkup.draft : null));

export const plan = computed(() => {
  const project = store.project;
  const draft = shownDraft.value;
  if (!project || !draft) return null;
  // Only live takes keep a line: one whose takes are all in the trash gives way.
  const withTakes = lineIdsWithTakes([project.takes]);
  return markupPlan({
    draft, lines: project.script.lines, roles: project.script.roles, choices: autoMarkup.choices, mode: autoMarkup.mode, skipMusic: autoMarkup.skipMusic,
    hasTakes: (id) => withTakes.has(id.toLowerCase()),
  });
});

export function applyMarkup(): void {
  const project = store.project;
  const current = plan.value;
  if (!project || !current || current.problem || current.drafts.length === 0) return;
  const roles = new Map<number, string>();
  for (const [speaker, choice] of autoMarkup.choices.entries()) if (choice?.kind === "role") roles.set(speaker, choice.id);
  for (const speaker of current.newRoles) {
    const choice = autoMarkup.choices[speaker] as { kind: "new"; name: string };
    const role = addRole(choice.name.trim().slice(0, 60) || text("autoMarkup.speaker", { n: speaker + 1 }));
    if (role) roles.set(speaker, role.id);
  }
  pushUndo("auto-markup", ["script", ...current.removed.map((id) => `line:${id}`)]);
  const ids = freshLineIds(current.drafts.map(() => ""), project.script, mediaLists(project));
  project.script.lines = plannedLines(current, ids, (speaker) => roles.get(speaker));
  for (const id of current.removed) delete project.state.lines[id];
  markScriptAndState();
  spotting.ix = 0;
  const count = current.drafts.length;
  const undo = keyOfCommand("app.undo");
  if (current.removed.length > 0) setStatus("ok", () => text("autoMarkup.appliedReplaced", { count, removed: current.removed.length, undo }));
  else setStatus("ok", () => text("autoMarkup.applied", { count, undo }));
  autoMarkup.open = false;
  forgetDraft();
}
