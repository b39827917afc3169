// Whose sound the Sound view edits and the edits themselves: the shared `fx` of the session
// or one role's own entry under `roleFx`, each change one undo step under its label and a
// dirty session document. The compared take decides the role.
import { reactive } from "vue";
import { lineOfTakeFile, takesByLine } from "../model/script_model";
import { merged, normalise, roleSettings, type Recipe } from "../model/recipe";
import type { CharacterSettings } from "../model/recipe_presets";
import type { appState, takeBusy } from "../state/app_state";
import type { markDirty, onProjectClose, pushUndo, store } from "../state/project/project_store";
import type { OpenProject } from "../state/project/open_project";

// The window's stores as the composition root hands them to the voice chain.
export interface SoundStores {
  app: typeof appState;
  store: typeof store;
  takeBusy: typeof takeBusy;
  pushUndo: typeof pushUndo;
  markDirty: typeof markDirty;
  onProjectClose: typeof onProjectClose;
}

let wired: SoundStores | null = null;
export function wireSoundStores(stores: SoundStores | null): void {
  wired = stores;
}
export function soundStores(): SoundStores {
  if (!wired) throw new Error("the voice chain has no stores wired");
  return wired;
}

export const scope = reactive({
  // Set while the compared take's role is edited.
  role: false,
  // The character settings last applied here, for the next character's change.
  lastCharacter: null as CharacterSettings | null,
  // The take chosen in the take menu, while it is one of the project's.
  chosen: null as string | null,
});

export function resetScope(): void {
  scope.role = false;
  scope.lastCharacter = null;
  scope.chosen = null;
}

type Change = Partial<Omit<Recipe, "noise">> & { noise?: Partial<Recipe["noise"]> };
type RoleSounds = Record<string, unknown>;

const roleSounds = (project: OpenProject): RoleSounds | null => {
  const value = project.state.roleFx;
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as RoleSounds) : null;
};

export const refsOf = (project: OpenProject): Record<string, string> =>
  (typeof project.state.refs === "object" && project.state.refs !== null ? project.state.refs : {}) as Record<string, string>;

// The compared take: the chosen one, else the picked take of the Record view's line, else the
// selected take, else the project's last take.
export function abTake(project: OpenProject): string | null {
  const files = new Set(project.takes.map((take) => take.file));
  if (scope.chosen !== null && files.has(scope.chosen)) return scope.chosen;
  const line = project.script.lines[soundStores().app.lineIx];
  const star = line ? project.state.lines[line.id]?.star : undefined;
  if (star && files.has(star)) return star;
  const selected = soundStores().app.selTake;
  if (selected !== null && files.has(selected)) return selected;
  return project.takes.at(-1)?.file ?? null;
}

export function roleOfTake(project: OpenProject, file: string | null): string | null {
  const lineId = file === null ? null : lineOfTakeFile(file);
  const line = lineId === null ? undefined : project.script.lines.find((candidate) => candidate.id === lineId);
  return line?.roleId || null;
}

export const hasOwnSound = (project: OpenProject, role: string | null): boolean => role !== null && roleSounds(project)?.[role] !== undefined;

// The role whose sound is edited, or null for the shared one.
export function editedRole(project: OpenProject): string | null {
  return scope.role ? roleOfTake(project, abTake(project)) : null;
}

// The settings a role's lines are processed with (null: the shared ones).
export const settingsOf = (project: OpenProject, role: string | null): Recipe => roleSettings(project.state.fx, project.state.roleFx, role);

export const editedSettings = (project: OpenProject): Recipe => settingsOf(project, editedRole(project));

// Writes the edited settings whole, as one undo step; the first edit of a role without a
// sound of its own gives it one.
export function writeSettings(label: string, next: Recipe): void {
  const project = soundStores().store.project;
  if (!project) return;
  const role = editedRole(project);
  soundStores().pushUndo(label, [role === null ? "fx" : "roleFx"]);
  if (role === null) project.state.fx = normalise(next);
  else project.state.roleFx = { ...(roleSounds(project) ?? {}), [role]: normalise(next) };
  soundStores().markDirty(project, "state");
}

export function setParams(change: Change, label = `fx:${Object.keys(change).join(",")}`): void {
  const project = soundStores().store.project;
  if (project) writeSettings(label, merged(editedSettings(project), change));
}

// "Same as all": the role's lines follow the shared sound again.
export function sameAsAll(): void {
  const project = soundStores().store.project;
  const role = project && editedRole(project);
  const own = project && roleSounds(project);
  if (!project || !role || !own || own[role] === undefined) return;
  soundStores().pushUndo("fx:same", ["roleFx"]);
  const rest = { ...own };
  delete rest[role];
  project.state.roleFx = rest;
  scope.lastCharacter = null;
  soundStores().markDirty(project, "state");
}

export function setReference(role: string, take: string | null): void {
  const project = soundStores().store.project;
  if (!project) return;
  soundStores().pushUndo("fx:ref", ["refs"]);
  const refs = { ...refsOf(project) };
  if (take === null) delete refs[role];
  else refs[role] = take;
  project.state.refs = refs;
  soundStores().markDirty(project, "state");
}

// The takes a role's reference may be: the compared take, the current reference and the
// picked takes of the role's lines, newest first by creation, at most 12.
export function referenceCandidates(project: OpenProject, role: string, take: string | null): string[] {
  const lines = new Set(project.script.lines.filter((line) => line.roleId === role).map((line) => line.id));
  const byLine = takesByLine(project.takes);
  const picked: string[] = [];
  for (const id of lines) {
    const star = project.state.lines[id]?.star;
    if (star && byLine.get(id)?.includes(star)) picked.push(star);
  }
  const created = (file: string) => project.state.takes[file]?.created ?? "";
  picked.sort((a, b) => created(b).localeCompare(created(a)));
  const current = refsOf(project)[role];
  const all = [take, current, ...picked].filter((file): file is string => typeof file === "string" && file !== "");
  return [...new Set(all)].slice(0, 12);
}
