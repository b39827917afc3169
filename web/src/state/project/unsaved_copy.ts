// Documents that could not be saved, kept in the page's storage when the user closes the
// project anyway, newest first; the store of one project keeps its last copies only.
import type { OpenProject } from "./open_project";
import type { DocName } from "./save_queue";

export const unsavedStorageKey = "dubdesk.unsaved.v1";
const keptCopies = 10;

export interface UnsavedCopy {
  id: string;
  title: string;
  at: string;
  rev: number;
  docs: Partial<Record<DocName, unknown>>;
}

export function unsavedCopies(): UnsavedCopy[] {
  try {
    const list = JSON.parse(localStorage.getItem(unsavedStorageKey) ?? "[]");
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// Answers the time stamp the copy is kept under.
export function keepUnsavedCopy(project: OpenProject, docs: DocName[]): string {
  const at = new Date().toISOString();
  const copy: UnsavedCopy = {
    id: project.id,
    title: project.project.title,
    at,
    rev: project.rev,
    docs: Object.fromEntries(docs.map((doc) => [doc, project[doc]])),
  };
  localStorage.setItem(unsavedStorageKey, JSON.stringify([copy, ...unsavedCopies()].slice(0, keptCopies)));
  return at;
}
