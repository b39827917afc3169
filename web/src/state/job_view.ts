// A running job as the window shows it, in the user's words: its kind and stage, the share
// done, the time left and whether it can be cancelled.
import type { Job } from "./app_state";
import { cancellable } from "./job_cancel";
import { jobKindText, jobStageText } from "./job_text";
import { percentOf } from "./time_left";

export interface JobView {
  kind: string;
  title: string;
  stage: string;
  percent: string;
  left: string;
  done: number;
  cancellable: boolean;
}

export const jobView = (running: Job, left: (kind: string, done: number | null) => string): JobView => ({
  kind: running.kind,
  title: jobKindText(running.kind),
  stage: jobStageText(running.stage, running.kind),
  percent: percentOf(running.done),
  left: left(running.kind, running.done),
  done: Math.min(1, Math.max(0, running.done ?? 0)),
  cancellable: cancellable(running.kind),
});
