// The consent record read once at the frame's start, and the report sheet's kind while it is
// open: shared by the frame, the help menu and the Privacy tab.
import { computed, shallowRef } from "vue";
import { api } from "../bridge/api";
import type { Prefs } from "../bridge/command_records";
import { errorText } from "../bridge/errors";

export const telemetryPrefs = shallowRef<Prefs | null>(null);
export const telemetryEnabled = computed(() => telemetryPrefs.value?.enabled ?? false);

export type ReportKind = "problem" | "idea";
export const reportKind = shallowRef<ReportKind | null>(null);

// The report sheet exists only in a build with telemetry.
export function openReport(kind: ReportKind): void {
  if (telemetryEnabled.value) reportKind.value = kind;
}

// Sends both consent switches; the answer replaces the consent record, a failure's text stays
// with the asking control.
export async function sendConsent(errors: boolean, usage: boolean, asking: { sending: boolean; failure: string }): Promise<void> {
  asking.sending = true;
  asking.failure = "";
  try {
    telemetryPrefs.value = await api.telemetryConsent(errors, usage);
  } catch (error) {
    asking.failure = errorText(error);
  } finally {
    asking.sending = false;
  }
}

// A usage event, sent only when the user allowed usage statistics; failures are dropped.
export function sendUsage(name: string, props: Record<string, unknown> | null = null): void {
  const state = telemetryPrefs.value;
  if (state?.enabled && state.asked && state.usage) api.telemetryEvent(name, props).catch(() => {});
}
