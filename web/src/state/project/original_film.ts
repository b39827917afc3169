// The project's original film, which an MP4 with picture is made from: the message when it
// was not found, with the action that links it again.
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errors";
import { text } from "../../texts/text";
import { setStatus } from "../app_state";
import type { OpenBundle, OpenProject } from "./open_project";

export function showOriginalMissing(project: OpenProject): void {
  setStatus("err", () => text("library.originalMissing", { name: project.original?.name ?? "" }), undefined, [
    { label: text("library.findOriginal"), run: () => void relinkOriginal(project) },
  ]);
}

// A cancelled dialog does nothing; a film taken in replaces the project's film and original.
export async function relinkOriginal(project: OpenProject): Promise<void> {
  try {
    if (!(await api.relinkOriginal(project.id))) return;
    const bundle = (await api.open(project.id)) as unknown as OpenBundle;
    if (project.closed.signal.aborted) return;
    project.film = bundle.film;
    project.original = bundle.original;
    setStatus("ok", () => text("library.relinked", { name: project.original?.name ?? "" }));
  } catch (failure) {
    if (!project.closed.signal.aborted) setStatus("err", () => text("library.relinkFailed", { reason: errorText(failure) }));
  }
}
