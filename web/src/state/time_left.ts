// The time left of a job from its progress: the estimate starts afresh with each kind or
// stage and shows only after 5 s and 0.005 of progress.
import { text } from "../texts/text";

export function timeLeft(now: () => number = () => Date.now()) {
  let key = "";
  let startAt = 0;
  let startDone = 0;
  return (kind: string, stage: string, done: number | null): string => {
    const t = now();
    const progress = done ?? 0;
    if (`${kind}/${stage}` !== key) {
      key = `${kind}/${stage}`;
      startAt = t;
      startDone = progress;
    }
    const elapsed = (t - startAt) / 1000;
    const made = progress - startDone;
    if (elapsed < 5 || made < 0.005) return "";
    const seconds = (elapsed / made) * (1 - progress);
    if (seconds < 60) return text("status.leftMinute");
    if (seconds < 3600) return text("status.leftMinutes", { m: Math.ceil(seconds / 60) });
    // Whole minutes rounded up; a full 60 carries into the hours.
    const minutes = Math.ceil(seconds / 60);
    return text("status.leftHours", { h: Math.floor(minutes / 60), m: minutes % 60 });
  };
}

export const percentOf = (done: number | null): string => `${Math.round((done ?? 0) * 100)} %`;
