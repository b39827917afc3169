// Line operations of the Spotting view and the line editor: removing a line, its status and
// the film's delivery note.
import { text } from "../../texts/text";
import { setStatus } from "../app_state";
import { markDirty, pushUndo, store } from "./project_store";
import { applyStatus, lineOfTakeFile, type LineStatus } from "../../model/script_model";

// The takes of a line (its trash does not count: moving them there lets the line go).
export function takesOfLine(id: string): number {
  const project = store.project;
  if (!project) return 0;
  const lower = id.toLowerCase();
  return project.takes.filter((take) => lineOfTakeFile(take.file)?.toLowerCase() === lower).length;
}

// A line holding takes stays; answers whether the line went.
export function removeLine(id: string): boolean {
  const project = store.project;
  if (!project) return false;
  const n = takesOfLine(id);
  if (n > 0) {
    setStatus("err", () => text("markup.hasTakes", { line: id, n }));
    return false;
  }
  pushUndo("delete", ["script", `line:${id}`]);
  project.script.lines = project.script.lines.filter((line) => line.id !== id);
  delete project.state.lines[id];
  markDirty(project, "script");
  markDirty(project, "state");
  return true;
}

export function setLineStatus(id: string, status: LineStatus): void {
  const project = store.project;
  if (!project) return;
  const state = project.state.lines[id] ?? {};
  if (status === "approved" && !state.star) {
    setStatus("err", () => text("revisions.starFirst", { line: id }));
    return;
  }
  pushUndo("status", [`line:${id}`]);
  applyStatus(state, status);
  project.state.lines[id] = state;
  markDirty(project, "state");
  setStatus("ok", () => text("revisions.statusSet", { line: id, status: text(`lineStatus.${status}`) }));
}

export function setDelivery(note: string): void {
  const project = store.project;
  if (!project || (project.script.delivery ?? "") === note) return;
  pushUndo("delivery", ["script"]);
  if (note) project.script.delivery = note;
  else delete project.script.delivery;
  markDirty(project, "script");
}
