// The quality checks of listed takes, one at a time: a take without a current result is
// queued once; a failed check is not retried until asked. The marks live for the window,
// the results in the project's take metadata.
import { api } from "../bridge/api";
import type { OpenProject } from "../state/project/open_project";
import { validQc, type TakeQc } from "./qc_judge";
import { takesServices as services } from "./services";
import { reactive } from "vue";

const marks = reactive({ busy: new Set<string>(), failed: new Set<string>(), queued: new Set<string>() });
let chain: Promise<void> = Promise.resolve();

const keyOf = (project: string, file: string) => `${project}\n${file}`;
const openProject = () => services().store.project;

export function qcOf(file: string): TakeQc | null {
  const qc = openProject()?.state.takes[file]?.qc;
  return validQc(qc) ? qc : null;
}

export const qcBusy = (file: string): boolean => {
  const project = openProject();
  return project !== null && marks.busy.has(keyOf(project.id, file));
};

export const qcFailed = (file: string): boolean => {
  const project = openProject();
  return project !== null && marks.failed.has(keyOf(project.id, file));
};

// Queues a check of each take that lacks a result and is not busy, failed or queued.
export function queueQc(files: readonly string[]): void {
  const project = openProject();
  if (!project) return;
  for (const file of files) {
    const key = keyOf(project.id, file);
    if (qcOf(file) || marks.busy.has(key) || marks.failed.has(key) || marks.queued.has(key)) continue;
    marks.queued.add(key);
    chain = chain.then(async () => {
      marks.queued.delete(key);
      if (openProject() === project && !qcOf(file)) await check(project, file);
    });
  }
}

// The recheck button: skipped while that take's check runs.
export async function checkQc(file: string): Promise<void> {
  const project = openProject();
  if (project) await check(project, file);
}

async function check(project: OpenProject, file: string): Promise<void> {
  const key = keyOf(project.id, file);
  if (marks.busy.has(key)) return;
  marks.busy.add(key);
  try {
    const qc = await api.takeQc(project.id, file);
    marks.failed.delete(key);
    // The native command stored it in session.json; the open project mirrors it.
    if (openProject() === project) (project.state.takes[file] ??= {}).qc = qc;
  } catch {
    marks.failed.add(key);
  } finally {
    marks.busy.delete(key);
  }
}

// Waits for the checks queued so far (the tests and a closing project).
export const qcSettled = (): Promise<void> => chain;
