// The time left of a job from its progress. The rate is measured from the job's start (a new
// kind, or a fraction that starts again, starts afresh) and shows only after 5 s and 0.005 of
// progress. What is shown moves smoothly: from one reading to the next it may change only by
// the time that passed and by a tenth of itself (plus a second) per second, so a burst or a
// stall of progress does not throw it between "under a minute" and minutes.
import { text } from "../texts/text";

const minSeconds = 5;
const minProgress = 0.005;
const sharePerSecond = 0.1;

export function secondsLeft(now: () => number = () => Date.now()) {
  let kind = "";
  let startAt = 0;
  let startDone = 0;
  let lastDone = 0;
  let shown: number | null = null;
  let shownAt = 0;
  return (jobKind: string, done: number | null): number | null => {
    const t = now();
    const progress = done ?? 0;
    if (jobKind !== kind || progress < lastDone) {
      kind = jobKind;
      startAt = t;
      startDone = progress;
      shown = null;
    }
    lastDone = progress;
    const elapsed = (t - startAt) / 1000;
    const made = progress - startDone;
    if (elapsed < minSeconds || made < minProgress) return null;
    const raw = (elapsed / made) * (1 - progress);
    if (shown === null) {
      shown = raw;
    } else {
      const passed = (t - shownAt) / 1000;
      const expected = Math.max(0, shown - passed);
      const bound = passed * (sharePerSecond * expected + 1);
      shown = Math.min(expected + bound, Math.max(expected - bound, raw));
    }
    shownAt = t;
    return shown;
  };
}

export function leftText(seconds: number | null): string {
  if (seconds === null) return "";
  if (seconds < 60) return text("status.leftMinute");
  if (seconds < 3600) return text("status.leftMinutes", { m: Math.ceil(seconds / 60) });
  // Whole minutes rounded up; a full 60 carries into the hours.
  const minutes = Math.ceil(seconds / 60);
  return text("status.leftHours", { h: Math.floor(minutes / 60), m: minutes % 60 });
}

export function timeLeft(now: () => number = () => Date.now()) {
  const estimate = secondsLeft(now);
  return (kind: string, done: number | null): string => leftText(estimate(kind, done));
}

export const percentOf = (done: number | null): string => `${Math.round((done ?? 0) * 100)} %`;
