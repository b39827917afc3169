// Saving the film clock through `set_timecode`: the stored label comes back, and the open
// project's clock follows it.
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errors";
import { setStatus } from "../../state/app_state";
import { store } from "../../state/project/project_store";
import { clockOf } from "../../state/project/timecode";
import { text } from "../../texts/text";
import { originFits } from "./clock_rules";

export async function saveClock(origin: string, display: "tc" | "seconds"): Promise<boolean> {
  const project = store.project;
  if (!project?.film) return false;
  try {
    const stored = await api.setTimecode(project.id, origin, display);
    if (store.project !== project || project.closed.signal.aborted || typeof stored !== "string" || !originFits(stored, project.fps)) return false;
    project.film.timecode = stored;
    project.film.timeDisplay = display;
    project.clock = clockOf(stored, project.fps);
    return true;
  } catch (failure) {
    setStatus("err", () => text("clock.notSaved", { reason: errorText(failure) }));
    return false;
  }
}
