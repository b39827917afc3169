// What the Delivery view starts: the export of the mix (after processing the lines and the
// master when they are not ready), the clips by role through a plan the user reviews, and the
// premaster stems. Every step names itself in its failure; a closed dialog says nothing, a cancel
// says the earlier file stayed; busy and the job display clear on every path.
import { reactive } from "vue";
import type { api } from "../bridge/api";
import type { DeliveryPlan, MixExportResult, PackageOptions } from "../bridge/command_records";
import type { OpenBundle } from "../bridge/project_records";
import { deliveryProfile, effectiveFormat, type ExportFormat } from "../model/delivery_profiles";
import type { OpenProject } from "../state/project/open_project";
import { text } from "../texts/text";
import { cuesOf } from "./line_rows";
import type { MasterSide } from "./master_side";
import { mixOutcome } from "./mix_outcome";
import { premasterMessage } from "./premaster_words";

type Api = typeof api;

export interface DeliveryParts {
  project(): OpenProject | null;
  // A processing run, a preview render or the all-presets run.
  busy(): boolean;
  setBusy(busy: boolean): void;
  clearJob(): void;
  flush(id: string): Promise<void>;
  prefs(): { exportProfile: string; exportFormat: string; exportPackage: PackageOptions };
  master: MasterSide;
  // Processes the picked takes (answers whether it succeeded) and its failure in the user's words.
  processTakes(): Promise<boolean>;
  processFailure(): string;
  commands: Pick<Api, "exportMix" | "planStems" | "exportStems" | "dropPlan" | "exportPremaster" | "open">;
  status(kind: "ok" | "err" | "busy", message: () => string, icon?: "film"): void;
  originalMissing(project: OpenProject): void;
  usage(event: string, fields: Record<string, string>): void;
  errorText(failure: unknown): string;
  isCancelled(failure: unknown): boolean;
}

export const delivery = reactive({
  // The plan under review, until it is written, cancelled or its project closes.
  plan: null as { project: string; plan: DeliveryPlan } | null,
  // The last mix export of this window.
  last: null as { project: string; result: MixExportResult } | null,
});

const hasCues = (project: OpenProject) => (cuesOf(project.cues)?.cues?.length ?? 0) > 0;
const open = (project: OpenProject) => !project.closed.signal.aborted;

export const exportFormatOf = (parts: DeliveryParts, project: OpenProject): ExportFormat => effectiveFormat(parts.prefs().exportFormat, project.picture);

function exported(parts: DeliveryParts, format: string): void {
  parts.usage("first_export", {});
  parts.usage("export_format", { format });
}

// The template as the user typed it, trimmed; an empty one is the native default.
export function packageOptions(options: PackageOptions): PackageOptions {
  const template = options.template?.trim() ?? "";
  return { ...options, template: template === "" ? null : template };
}

// A cancel leaves the earlier file or folder as it was, and says so.
function failedOrCancelled(parts: DeliveryParts, failure: unknown, key: "delivery.stemsFailed" | "delivery.premasterFailed"): void {
  if (parts.isCancelled(failure)) parts.status("ok", () => text("delivery.cancelled"));
  else parts.status("err", () => text(key, { reason: parts.errorText(failure) }));
}

export async function exportMix(parts: DeliveryParts): Promise<void> {
  const project = parts.project();
  if (!project || !cuesOf(project.cues) || parts.busy()) return;
  const format = exportFormatOf(parts, project);
  const profile = deliveryProfile(parts.prefs().exportProfile);
  parts.setBusy(true);
  try {
    await parts.flush(project.id);
    const result = await parts.commands.exportMix(project.id, { profile, format });
    // A dialog closed without a file clears what an earlier step said.
    if (result === null) return parts.status("ok", () => "");
    exported(parts, format);
    if (!open(project)) return;
    delivery.last = { project: project.id, result };
    const outcome = mixOutcome(result);
    parts.status(outcome.kind, () => mixOutcome(result).message, "film");
  } catch (failure) {
    if (!open(project)) return;
    if (parts.isCancelled(failure)) parts.status("ok", () => text("delivery.cancelled"));
    else if (format === "mp4" && (await originalGone(parts, project))) parts.originalMissing(project);
    else parts.status("err", () => text("delivery.mixFailed", { reason: parts.errorText(failure) }));
  } finally {
    parts.setBusy(false);
    parts.clearJob();
  }
}

// Whether the project's original film is missing now, as `open_project` sees it.
async function originalGone(parts: DeliveryParts, project: OpenProject): Promise<boolean> {
  const bundle = (await parts.commands.open(project.id).catch(() => null)) as OpenBundle | null;
  if (!bundle || !open(project)) return false;
  project.original = bundle.original;
  return bundle.original?.state === "missing";
}

// The export button: the lines and the master first when the master state asks for them.
export async function prepareAndExport(parts: DeliveryParts): Promise<void> {
  const project = parts.project();
  if (!project || parts.busy()) return;
  let state;
  try {
    state = await parts.master.refresh();
  } catch (failure) {
    if (open(project)) parts.status("err", () => text("delivery.mixFailed", { reason: parts.errorText(failure) }));
    return;
  }
  if (!open(project)) return;
  if (state && state.missing.length + state.stale.length > 0) {
    parts.status("busy", () => text("deliveryView.master.preparing"));
    const processed = await parts.processTakes();
    if (!open(project)) return;
    if (!processed) {
      const reason = parts.processFailure();
      parts.status("err", () => text("deliveryView.master.prepareFailed", { reason }));
      return;
    }
    // The processing's words go once it is done; the export's progress shows its own stage.
    parts.status("busy", () => text("deliveryView.exporting"));
  }
  await exportMix(parts);
  await parts.master.refresh().catch(() => null);
}

function dropQuietly(parts: DeliveryParts, token: number): void {
  // A plan the native side has already forgotten is no fault of the user's; the bridge's
  // failure hook puts the failure in the session log.
  parts.commands.dropPlan(token).catch(() => {});
}

export async function planClips(parts: DeliveryParts): Promise<void> {
  const project = parts.project();
  if (!project || !hasCues(project) || parts.busy()) return;
  try {
    await parts.flush(project.id);
    const plan = await parts.commands.planStems(project.id, packageOptions(parts.prefs().exportPackage));
    if (plan === null) return;
    if (!open(project)) return dropQuietly(parts, plan.token);
    if (delivery.plan) dropQuietly(parts, delivery.plan.plan.token);
    delivery.plan = { project: project.id, plan };
  } catch (failure) {
    if (!parts.isCancelled(failure) && open(project)) parts.status("err", () => text("delivery.planFailed", { reason: parts.errorText(failure) }));
  }
}

export function cancelPlan(parts: DeliveryParts): void {
  const kept = delivery.plan;
  delivery.plan = null;
  if (kept) dropQuietly(parts, kept.plan.token);
}

export async function writePlan(parts: DeliveryParts): Promise<void> {
  const project = parts.project();
  const kept = delivery.plan;
  if (!project || !kept || kept.project !== project.id || kept.plan.duplicates.length > 0 || parts.busy()) return;
  delivery.plan = null;
  parts.setBusy(true);
  try {
    const written = await parts.commands.exportStems(project.id, kept.plan.token);
    exported(parts, "package");
    if (!open(project)) return;
    parts.status("ok", () => {
      const clips = text("delivery.clips", { n: written.clips });
      const head =
        written.carried > 0
          ? text("delivery.stemsCarried", { rev: written.rev, clips, carried: written.carried, dest: written.dest })
          : text("delivery.stems", { rev: written.rev, clips, dest: written.dest });
      return written.aside ? `${head} ${text("delivery.aside", { dir: written.aside })}` : head;
    });
  } catch (failure) {
    if (open(project)) failedOrCancelled(parts, failure, "delivery.stemsFailed");
  } finally {
    parts.setBusy(false);
    parts.clearJob();
  }
}

export async function buildPremaster(parts: DeliveryParts): Promise<void> {
  const project = parts.project();
  if (!project || !hasCues(project) || parts.busy()) return;
  parts.setBusy(true);
  try {
    await parts.flush(project.id);
    const result = await parts.commands.exportPremaster(project.id);
    if (result === null) return;
    exported(parts, "stems");
    if (open(project)) parts.status("ok", () => premasterMessage(result));
  } catch (failure) {
    if (open(project)) failedOrCancelled(parts, failure, "delivery.premasterFailed");
  } finally {
    parts.setBusy(false);
    parts.clearJob();
  }
}

// Closing the project lets its plan go, here and on the native side.
export function projectClosed(parts: DeliveryParts): void {
  cancelPlan(parts);
}
