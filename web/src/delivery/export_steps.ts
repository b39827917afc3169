// What the export button must do before it can build the file: process the lines the master
// state lists as missing or stale, and build the master when it is not current. The button
// says so in its label.
import type { ExportFormat } from "../model/delivery_profiles";
import { formatList } from "../texts/format";
import { text } from "../texts/text";

export interface StepsInput {
  missing: number;
  stale: number;
  masterCurrent: boolean;
}

export function exportSteps({ missing, stale, masterCurrent }: StepsInput): string[] {
  const steps: string[] = [];
  const n = missing + stale;
  if (n > 0) steps.push(text("deliveryView.master.stepProcess", { n }));
  if (!masterCurrent) steps.push(text("deliveryView.master.stepMaster"));
  return steps;
}

// "" when nothing needs doing first.
export const stepsText = (steps: string[]): string =>
  steps.length === 0 ? "" : text("deliveryView.master.first", { steps: formatList(steps) });

export const exportLabel = (steps: string[], format: ExportFormat): string =>
  text(steps.length > 0 ? "deliveryView.master.prepare" : "deliveryView.build", { format: format.toUpperCase() });
