// The consent record read once at the frame's start, and the report sheet's kind while it is
// open: shared by the frame, the help menu and the Privacy tab.
import { computed, shallowRef } from "vue";
import type { Prefs } from "../bridge/command_records";

export const telemetryPrefs = shallowRef<Prefs | null>(null);
export const telemetryEnabled = computed(() => telemetryPrefs.value?.enabled ?? false);

export type ReportKind = "problem" | "idea";
export const reportKind = shallowRef<ReportKind | null>(null);

// The report sheet exists only in a build with telemetry.
export function openReport(kind: ReportKind): void {
  if (telemetryEnabled.value) reportKind.value = kind;
}
