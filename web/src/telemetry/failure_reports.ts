// What the telemetry receives of failures: command failures through the failure hook,
// uncaught page errors and unhandled rejections through one reporter.
import { api } from "../bridge/api";
import { setFailureHook } from "../bridge/calls";
import type { Prefs } from "../bridge/command_records";
import { AppError } from "../bridge/errors";

// What of the consent decides whether failures are reported.
export type TelemetryPrefs = Pick<Prefs, "enabled" | "asked" | "errors">;

const faultCodes = new Set(["internal", "request.invalid", "io", "ffmpeg.missing", "ffmpeg.spawn"]);
const ignore = () => {};
const pageReportLimit = 20;

// Reports go out until the user answers the consent question, then only with consent.
const reportsAllowed = (prefs: TelemetryPrefs) => !prefs.asked || prefs.errors;

export function commandFailureHook(prefs: () => TelemetryPrefs) {
  return (command: string, failure: Error) => {
    const current = prefs();
    if (!current.enabled) return;
    const code = failure instanceof AppError ? failure.code : "error";
    api.telemetryNote(`${command} failed: ${code}`).catch(ignore);
    if (!reportsAllowed(current) || !(failure instanceof AppError) || !faultCodes.has(code)) return;
    const detail = failure.params.detail;
    api
      .telemetryReport({ kind: "fault", code, message: typeof detail === "string" ? detail : undefined, action: command })
      .catch(ignore);
  };
}

export function pageErrorReporter(prefs: () => TelemetryPrefs) {
  const sent = new Set<string>();
  return (value: unknown) => {
    if (!reportsAllowed(prefs()) || value instanceof AppError) return;
    const error =
      value instanceof Error ? value : new Error(typeof value === "string" ? value : (JSON.stringify(value) ?? String(value)));
    const message = `${error.name}: ${error.message}`.slice(0, 2000);
    if (sent.has(message) || sent.size >= pageReportLimit) return;
    sent.add(message);
    const stack = (error.stack ?? "")
      .split("\n")
      .map((line) => line.trim())
      .filter((line) => line !== "")
      .slice(0, 50);
    api.telemetryReport({ kind: "js", message, stack }).catch(ignore);
  };
}

// Installed at start when the telemetry state says telemetry is enabled.
export function installFailureReports(prefs: () => TelemetryPrefs): void {
  setFailureHook(commandFailureHook(prefs));
  const report = pageErrorReporter(prefs);
  window.addEventListener("error", (event) => report(event.error ?? event.message));
  window.addEventListener("unhandledrejection", (event) => report(event.reason));
}
