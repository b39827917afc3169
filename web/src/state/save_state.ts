// Whether the open project's edits are on disk, as the status bar shows it; the project
// store reports into it and gives the frame its flush.
import { reactive } from "vue";

export const saveState = reactive({
  state: "saved" as "saved" | "saving" | "failed",
  reason: "",
});

let flusher: () => Promise<void> = async () => {};

export function setSaveFlusher(flush: () => Promise<void>): void {
  flusher = flush;
}

// Writes every pending save; fails with the reason the project was not saved.
export const flushSaves = (): Promise<void> => flusher();
