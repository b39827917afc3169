// Processing every picked take into the project's processed cues (started from the Sound
// view, the mix desk and the Delivery view). The tool's log goes to the session log, not to
// the user; a failure stays in the user's words ("failure", "" after a success), which the
// Delivery view shows; the busy flag is cleared in every case.
import { reactive } from "vue";
import type { ProcessedProject } from "../bridge/command_records";
import type { Recipe } from "../model/recipe";

export const processResult = reactive({ failure: "", missing: [] as string[] });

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
  // One line of the session log.
  note(line: string): void;
}

// The session log takes lines of up to 2000 characters.
const noteLimit = 2000;

export function noteLog(note: (line: string) => void, log: string): void {
  for (const line of log.split("\n")) if (line.trim() !== "") note(line.slice(0, noteLimit));
}

// Answers whether the run succeeded.
export async function processPickedTakes(parts: ProcessParts): Promise<boolean> {
  const project = parts.project();
  if (!project || parts.refusal() !== "") return false;
  processResult.failure = "";
  parts.setBusy(true);
  let ok = false;
  try {
    await parts.flush(project.id);
    const answer = await parts.process(project.id, parts.sharedFx());
    noteLog(parts.note, answer.log);
    processResult.missing = answer.missing;
    ok = true;
  } catch (failure) {
    processResult.failure = parts.errorText(failure);
  } finally {
    parts.setBusy(false);
  }
  parts.forgetProcessed(project.id);
  if (parts.project() === project) await parts.refresh().catch(() => {});
  return ok;
}
