// The library list's rules: which cards a search shows and in what order, the length field
// of a project without video, where a card's still is taken, and the demo's download size.
import type { LibraryProject } from "../../bridge/command_records";
import { sizeText } from "../../mix/mix_texts";

export function shownProjects(projects: LibraryProject[], search: string): LibraryProject[] {
  const wanted = search.trim().toLowerCase();
  const created = (p: LibraryProject) => Date.parse(p.created) || 0;
  return projects
    .filter((p) => `${p.title} ${p.id}`.toLowerCase().includes(wanted))
    .sort((a, b) => (b.touched ?? 0) - (a.touched ?? 0) || created(b) - created(a));
}

// "90" is 90 minutes, "1:30" a minute and a half; anything else is null.
export function lengthSeconds(field: string): number | null {
  const match = /^(\d{1,3})(?::([0-5]?\d))?$/.exec(field.trim());
  return match ? Number(match[1]) * 60 + Number(match[2] ?? 0) : null;
}

// The still at 30 % of the film, between 1.5 s and 30 s in.
export const stillAt = (seconds: number | null | undefined): number => Math.min(30, Math.max(1.5, 0.3 * (seconds ?? 0)));

export function minutesSeconds(seconds: number): string {
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// What is left to download: gigabytes with one decimal from 10^9 bytes, else whole
// megabytes, at least 1; nothing when nothing is missing or the size is not known.
export function downloadSize(bytes: number | null): string {
  if (bytes === null || bytes <= 0) return "";
  return sizeText(bytes);
}
