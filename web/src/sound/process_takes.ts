// Processing every picked take into the project's processed cues (started from the Sound
// view, the mix desk and the Delivery view). A failure stays as the process log, which the
// Delivery view shows; the busy flag is cleared in every case.
import { reactive } from "vue";
import type { ProcessedProject } from "../bridge/command_records";
import type { Recipe } from "../model/recipe";

export const processResult = reactive({ log: "", missing: [] as string[] });

export interface ProcessParts {
  // Why processing may not start ("" when it may): a run already busy, a recording, no
  // project, a render or the all-presets run.
  refusal(): string;
  project(): { id: string } | null;
  setBusy(busy: boolean): void;
  flush(id: string): Promise<void>;
  process(id: string, fx: Recipe): Promise<ProcessedProject>;
  sharedFx(): Recipe;
  forgetProcessed(id: string): void;
  refresh(): Promise<void>;
  errorText(failure: unknown): string;
  progressText(): string;
}

// Answers whether the run succeeded.
export async function processPickedTakes(parts: ProcessParts): Promise<boolean> {
  const project = parts.project();
  if (!project || parts.refusal() !== "") return false;
  processResult.log = parts.progressText();
  parts.setBusy(true);
  let ok = false;
  try {
    await parts.flush(project.id);
    const answer = await parts.process(project.id, parts.sharedFx());
    processResult.log = answer.log;
    processResult.missing = answer.missing;
    ok = true;
  } catch (failure) {
    processResult.log = parts.errorText(failure);
  } finally {
    parts.setBusy(false);
  }
  parts.forgetProcessed(project.id);
  if (parts.project() === project) await parts.refresh().catch(() => {});
  return ok;
}
