// The exchange sheet's state and flows: roles sent out to an actor, takes sent back to the
// director, and takes brought in from a package or a folder of WAV files. The sheet opens
// through `openExchange` alone; its inspected package is dropped whenever it closes.
import { computed, reactive } from "vue";
import { api } from "../../bridge/api";
import type { PackageInspection } from "../../bridge/command_records";
import { errorText, isCancelled } from "../../bridge/errors";
import { takesToChoose } from "../../exchange/chosen";
import { authorName, linesToSend, outDefaults, prerollOf, rolesToSend, takesToReturn } from "../../exchange/counts";
import { isNewLine, matchOffer, newLineChoices, packageLineOf, uncutLines, type MatchBy } from "../../exchange/matching";
import { importOutcome } from "../../exchange/messages";
import { planNewLines, withNewLines } from "../../exchange/new_lines";
import { addedRolesInUse, defaultRoleMap, type RoleMap } from "../../exchange/role_map";
import { lineOfTakeFile, sortLines, takeTextStale } from "../../model/script_model";
import { appState, setStatus, takeBusy } from "../../state/app_state";
import { prefs, savePrefs } from "../../state/prefs";
import { mediaLists, type OpenProject } from "../../state/project/open_project";
import { amendHistory, flush, markDirty, onProjectClose, pushUndo, refreshMediaLists, store } from "../../state/project/project_store";
import { text } from "../../texts/text";
import { withoutStress } from "../markup/stress";

export type SheetMode = "out" | "back" | "in";

export const exchange = reactive({
  sheet: null as SheetMode | null,
  working: false,
  error: "",
  // out
  roles: [] as string[],
  picture: false,
  bed: false,
  // back
  author: "",
  all: false,
  // in
  offer: null as PackageInspection | null,
  lines: [] as string[],
  force: false,
  roomTone: false,
  matchBy: "name" as MatchBy,
  orderRole: "",
  roleMap: {} as RoleMap,
});

// The token of an inspected package is forgotten on the native side too.
function dropOffer(): void {
  const offer = exchange.offer;
  exchange.offer = null;
  if (offer) api.exchangeDrop(offer.token).catch(() => {});
}

function end(): void {
  dropOffer();
  exchange.sheet = null;
  exchange.error = "";
}

export function closeExchange(): void {
  if (!exchange.working) end();
}

onProjectClose(() => {
  end();
  exchange.working = false;
});

// Why the card's buttons are off: a recording mode, or a job of the view or the sheet.
export const exchangeBlocked = () => takeBusy() || appState.procBusy || exchange.working;

export async function openExchange(mode: SheetMode, folder = false): Promise<void> {
  const project = store.project;
  if (!project || exchangeBlocked()) return;
  exchange.error = "";
  if (mode === "out") {
    Object.assign(exchange, outDefaults(project.script, project.picture, project.mix));
  } else if (mode === "back") {
    exchange.author = prefs.author;
    exchange.all = false;
  } else {
    return inspect(project, folder);
  }
  exchange.sheet = mode;
}

async function inspect(project: OpenProject, folder: boolean): Promise<void> {
  exchange.working = true;
  try {
    await flush(project.id);
    const offer = await api.exchangeInspect(project.id, folder);
    if (!offer) return;
    if (store.project !== project) {
      api.exchangeDrop(offer.token).catch(() => {});
      return;
    }
    dropOffer();
    Object.assign(exchange, {
      offer,
      force: false,
      roomTone: offer.roomTone && !project.roomTone,
      matchBy: "name",
      orderRole: "",
      roleMap: defaultRoleMap(offer.roles, project.script.roles),
    });
    rematch();
    exchange.sheet = "in";
  } catch (failure) {
    if (!isCancelled(failure)) setStatus("err", () => text("exchange.inFailed", { reason: errorText(failure) }));
  } finally {
    exchange.working = false;
  }
}

export function rematch(): void {
  const project = store.project;
  if (!project || !exchange.offer) return;
  exchange.lines = matchOffer(exchange.offer, project.script.lines, exchange.matchBy, exchange.orderRole);
}

// out

export const outRoles = computed(() => (store.project ? rolesToSend(store.project.script) : []));
export const outLines = computed(() => (store.project ? linesToSend(store.project.script, exchange.roles) : 0));

export function setPicture(on: boolean): void {
  exchange.picture = on;
  if (!on) exchange.bed = false;
}

export function toggleRole(id: string, on: boolean): void {
  exchange.roles = on ? [...new Set([...exchange.roles, id])] : exchange.roles.filter((role) => role !== id);
}

export async function saveOut(): Promise<void> {
  const project = store.project;
  if (!project || exchange.working || exchange.roles.length === 0) return;
  exchange.working = true;
  exchange.error = "";
  try {
    await flush(project.id);
    const answer = await api.exchangeRolesOut(project.id, {
      roles: [...exchange.roles],
      picture: exchange.picture,
      bed: exchange.picture && exchange.bed,
      preroll: prerollOf(project.state),
    });
    if (!answer || store.project !== project) return;
    end();
    setStatus("ok", () => text("exchange.outDone", { file: answer.file }));
  } catch (failure) {
    if (!isCancelled(failure)) exchange.error = errorText(failure);
  } finally {
    exchange.working = false;
  }
}

// back

export const backTakes = computed(() => {
  const project = store.project;
  return project ? takesToReturn(project.script, project.state, project.takes, exchange.all) : 0;
});
export const backAuthor = computed(() => authorName(exchange.author));

export async function saveBack(): Promise<void> {
  const project = store.project;
  const author = backAuthor.value;
  if (!project || exchange.working || author === null || backTakes.value === 0) return;
  exchange.working = true;
  exchange.error = "";
  try {
    await flush(project.id);
    const answer = await api.exchangeReturn(project.id, { all: exchange.all, author });
    if (!answer) return;
    prefs.author = author;
    savePrefs();
    if (store.project !== project) return;
    end();
    setStatus("ok", () => text("exchange.backDone", { file: answer.file }));
  } catch (failure) {
    if (!isCancelled(failure)) exchange.error = errorText(failure);
  } finally {
    exchange.working = false;
  }
}

// in

// The text of a project line as the table shows it: without stress marks, cut to 47
// characters and an ellipsis when longer than 48.
export function lineLabel(id: string, words: string): string {
  const plain = withoutStress(words);
  return `${id} · ${[...plain].length > 48 ? `${[...plain].slice(0, 47).join("")}…` : plain}`;
}

export interface ItemRow {
  index: number;
  name: string;
  seconds: number;
  target: string;
  tags: { text: string; tip?: string; bad?: boolean }[];
}

export const itemRows = computed((): ItemRow[] => {
  const project = store.project;
  const offer = exchange.offer;
  if (!project || !offer) return [];
  return offer.items.map((item, index) => {
    const target = exchange.lines[index] ?? "";
    const line = target !== "" && !isNewLine(target) ? project.script.lines.find((own) => own.id === target) : undefined;
    const tags: ItemRow["tags"] = [];
    if (item.problem) tags.push({ text: errorText(item.problem), bad: true });
    if (item.chosen) tags.push({ text: text("exchange.chosen") });
    if (line && takeTextStale(line, { textKey: item.textKey ?? undefined, variant: item.variant ?? undefined }))
      tags.push({ text: text("exchange.changed"), tip: text("exchange.changedHint") });
    if (item.duplicate) tags.push({ text: text("exchange.duplicate"), tip: text("exchange.duplicateHint") });
    if (item.convert) tags.push({ text: text("exchange.convert"), tip: text("exchange.convertHint") });
    return { index, name: item.name, seconds: item.seconds, target, tags };
  });
});

// The choices of an item's target: none, the package line it brings (when the project has not
// got it) and the project's uncut lines.
export const targetChoices = computed(() => {
  const project = store.project;
  const offer = exchange.offer;
  if (!project || !offer) return [];
  const fresh = (offer.kind === "package" ? newLineChoices(offer, project.script.lines) : []).map((target) => ({
    value: target,
    label: text("exchange.newLine", { id: packageLineOf(target) }),
  }));
  return [
    { value: "", label: text("exchange.noLine") },
    ...fresh,
    ...uncutLines(project.script.lines).map((line) => ({ value: line.id, label: lineLabel(line.id, line.text) })),
  ];
});

export const addedRoles = computed(() => (exchange.offer ? addedRolesInUse(exchange.offer, exchange.lines) : []));
export const picked = computed(() => exchange.lines.filter((target) => target !== "").length);
export const unmatched = computed(() => exchange.lines.length - picked.value);
// Takes from another project wait until the user ticks that they match anyway.
export const otherProject = computed(() => exchange.offer !== null && exchange.offer.kind === "package" && !exchange.offer.same);
export const importBlocked = computed(() => exchange.working || picked.value === 0 || (otherProject.value && !exchange.force));

export async function runImport(): Promise<void> {
  const project = store.project;
  const offer = exchange.offer;
  if (!project || !offer || importBlocked.value) return;
  exchange.working = true;
  exchange.error = "";
  try {
    const made = planNewLines(offer, exchange.lines, project.script, mediaLists(project), project.frames, exchange.roleMap);
    if (made.lines.length > 0) {
      project.script.roles.push(...made.roles);
      project.script.lines.push(...made.lines);
      sortLines(project.script.lines);
      amendHistory("script", (snapshot) => withNewLines(snapshot as string, made));
      markDirty(project, "script");
    }
    await flush(project.id);
    if (store.project !== project) return;
    const picks = made.targets.map((line, item) => ({ item, line })).filter((pick) => pick.line !== "");
    const report = await api.exchangeImport(project.id, offer.token, { picks, roomTone: exchange.roomTone, force: exchange.force });
    // The native side keeps an imported package until it is dropped.
    dropOffer();
    if (store.project !== project) return;
    for (const take of report.added) project.state.takes[take.file] = take.meta;
    const chosen = takesToChoose(report.added, project.script, project.state);
    if (chosen.length > 0) pushUndo("exchange", chosen.map((take) => `line:${take.line}`));
    for (const take of chosen) project.state.lines[take.line] = { ...project.state.lines[take.line], star: take.file };
    markDirty(project, "state");
    await refreshMediaLists().catch(() => {});
    if (store.project !== project) return;
    end();
    const outcome = importOutcome(report, offer);
    const undoing = report.added.length > 0 ? [{ label: text("exchange.undo"), run: () => void removeBatch(project, report.batch) }] : undefined;
    setStatus(outcome.ok ? "ok" : "err", outcome.message, undefined, undoing);
  } catch (failure) {
    if (!isCancelled(failure) && store.project === project) exchange.error = text("exchange.inFailed", { reason: errorText(failure) });
  } finally {
    exchange.working = false;
    if (appState.job?.kind === "import") appState.job = null;
  }
}

// Every take of the import's batch goes to the trash, one by one; a take that does not go
// stays, and chosen takes that pointed at the ones that went are cleared.
export async function removeBatch(project: OpenProject, batch: string): Promise<void> {
  if (store.project !== project || takeBusy()) return;
  const files = project.takes.map((take) => take.file).filter((file) => project.state.takes[file]?.batch === batch);
  let moved = 0;
  for (const file of files) {
    try {
      await api.trash(project.id, file);
    } catch {
      continue;
    }
    moved++;
    const line = lineOfTakeFile(file);
    const state = line === null ? undefined : project.state.lines[line];
    if (state?.star === file) delete state.star;
  }
  if (store.project !== project) return;
  markDirty(project, "state");
  await refreshMediaLists().catch(() => {});
  if (store.project === project) setStatus("ok", () => text("exchange.removed", { n: moved }));
}
