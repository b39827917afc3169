// How each kind of long job is cancelled: its cancel command (the automation's counter also
// stops model and separation jobs). A kind without one offers no Cancel.
import { api } from "../bridge/api";

const cancels: Record<string, () => Promise<unknown>> = {
  export: () => api.exportCancel(),
  import: () => api.importCancel(),
  subtitles: () => api.extractSubtitlesCancel(),
  auto: () => api.autoCancel(),
  models: () => api.autoCancel(),
  separate: () => api.autoCancel(),
};

export const cancellable = (kind: string): boolean => kind in cancels;

// The job's own command answers "cancelled", which its caller shows; a cancel command that
// fails is left to the session log by the bridge's failure hook.
export function cancelJob(kind: string): void {
  cancels[kind]?.().catch(() => {});
}
