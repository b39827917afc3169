// A planned delivery of clips by role under review: its head line, its rows, and whether it
// may be written (never while the template gives two files one name).
import type { DeliveryPlan, DeliveryPlanFile } from "../bridge/command_records";
import { formatNumber, text, type TextKey } from "../texts/text";
import type { Verdict } from "./line_rows";

export interface PlanRow {
  file: string;
  line: string;
  length: string;
  lufs: string;
  state: string;
  verdict: Exclude<Verdict, "none">;
  flags: string;
  duplicate: boolean;
}

export interface PlanReview {
  head: string;
  dest: string;
  totals: string;
  // "" unless the plan replaces an earlier delivery.
  replaces: string;
  // "" without duplicate names.
  duplicates: string;
  rows: PlanRow[];
}

const qcWords = ["not_chosen", "stale", "peak", "beep_leak", "sync_warn", "overrun", "before_film", "unplaced"];
export const qcText = (flag: string): string => (qcWords.includes(flag) ? text(`delivery.qc.${flag}` as TextKey) : flag);

function rowOf(file: DeliveryPlanFile, duplicates: Set<string>): PlanRow {
  return {
    file: file.file,
    line: file.cue,
    length: file.seconds === null ? "–" : text("deliveryView.seconds", { s: formatNumber(file.seconds, 2) }),
    lufs: file.lufs === null ? "–" : formatNumber(file.lufs, 1),
    state: text(file.carried ? "deliveryView.carried" : file.changed ? "deliveryView.changed" : "deliveryView.unchanged"),
    verdict: file.qc.length > 0 ? "bad" : file.changed ? "warn" : "ok",
    flags: file.qc.map(qcText).join("; "),
    duplicate: duplicates.has(file.file),
  };
}

export function planReview(plan: DeliveryPlan): PlanReview {
  const duplicates = new Set(plan.duplicates);
  const seconds = plan.files.reduce((sum, file) => sum + (file.seconds ?? 0), 0);
  return {
    head: text("deliveryView.plan", { rev: plan.rev }),
    dest: plan.dest,
    totals: `${text("deliveryView.files", { n: plan.files.length })} · ${text("deliveryView.seconds", { s: formatNumber(seconds, 1) })}`,
    replaces: plan.replaces.length > 0 ? text("deliveryView.replaces") : "",
    duplicates: plan.duplicates.length > 0 ? text("deliveryView.duplicates", { names: plan.duplicates.join(", ") }) : "",
    rows: plan.files.map((file) => rowOf(file, duplicates)),
  };
}

export const mayWrite = (plan: DeliveryPlan, busy: boolean): boolean => !busy && plan.duplicates.length === 0;
