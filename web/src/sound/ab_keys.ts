// The cache keys of the A/B comparison: what a take's processed sound and its removed part
// depend on. The native render matches timbre only with a reference other than the take and
// a strength above 0, so without one the key is that of the settings with `tone` 0.
import { settingsKey, type Recipe } from "../model/recipe";

export interface AbSubject {
  project: string;
  roomTone: string; // the JSON text of the project's room-tone value
  take: string;
  fx: Recipe;
  ref: string | null; // the role's reference take
}

export const usableRef = (subject: AbSubject, ref: string | null): string =>
  subject.fx.tone > 0 && ref !== null && ref !== "" && ref !== subject.take ? ref : "";

export function processingKey(subject: AbSubject, ref: string | null = subject.ref): string {
  const used = usableRef(subject, ref);
  const fx = used === "" ? { ...subject.fx, tone: 0 } : subject.fx;
  return [subject.project, subject.roomTone, subject.take, settingsKey(fx), used].join("|");
}

export function cleanupKey(subject: AbSubject): string {
  const { noise, model, click, plosive, breath } = subject.fx;
  return [subject.project, subject.roomTone, subject.take, JSON.stringify([noise, model, click, plosive, breath])].join("|");
}

export const rawKey = (subject: AbSubject): string => `${subject.project}|${subject.take}`;
