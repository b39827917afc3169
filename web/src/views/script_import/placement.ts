// Where the imported rows land on the film: the timecode origin of the file, and each
// row's window in frames.
import type { DraftRow } from "./drafts";

export const origins = [0, 3600, 36000] as const;

// The origin for drafts read at origin 0. A film whose own timecode starts at one of the
// offered origins keeps it when every start is at or after it and within the film's
// length from it; else a start at or beyond the film's end picks the largest origin not
// above it.
export function autoOrigin(drafts: DraftRow[], filmSeconds: number, filmOrigin: number): number {
  const starts = drafts.map((draft) => draft.at).filter((at): at is number => at !== null);
  if (starts.length === 0) return 0;
  const earliest = Math.min(...starts);
  const latest = Math.max(...starts);
  if (filmOrigin > 0 && (origins as readonly number[]).includes(filmOrigin) && earliest >= filmOrigin && latest - filmOrigin < filmSeconds)
    return filmOrigin;
  if (earliest < filmSeconds) return 0;
  return [...origins].reverse().find((origin) => origin <= earliest) ?? 0;
}

const charsPerSecond = 14;

// An untimed row's length in frames: its text read at 14 characters a second, 1 to 8 s.
export function spokenFrames(text: string, fps: number): number {
  const chars = [...text.replaceAll("\u0301", "")].length;
  return Math.min(8, Math.max(1, chars / charsPerSecond)) * fps;
}

export interface Placement {
  windows: [number, number][];
  untimed: number;
  outside: number;
}

// `from`: the first frame free for the rows; `last`: the film's frame count.
export function placeWindows(drafts: DraftRow[], fps: number, from: number, last: number): Placement {
  const lengths = drafts.map((draft) => spokenFrames(draft.text, fps));
  const untimed = drafts.filter((draft) => draft.at === null).length;
  let cursor = from;
  let scale = 1;
  if (untimed === drafts.length && drafts.length > 0) {
    const total = lengths.reduce((sum, n) => sum + n, 0);
    if (total > last - from) {
      cursor = Math.max(0, last - total);
      scale = Math.min(1, last / total);
    }
  }
  let outside = 0;
  const windows = drafts.map((draft, i): [number, number] => {
    let start: number;
    let end: number;
    if (draft.at === null) {
      start = cursor;
      end = start + Math.max(1, Math.floor(lengths[i] * scale));
    } else {
      start = Math.round(draft.at * fps);
      if (start < 0 || start >= last) outside++;
      end = draft.end !== null && draft.end > draft.at ? Math.round(draft.end * fps) : start + Math.round(lengths[i]);
      const next = drafts.slice(i + 1).find((later) => later.at !== null);
      if ((draft.end === null || draft.end <= draft.at) && next) end = Math.min(end, Math.round(next.at! * fps));
    }
    start = Math.min(Math.max(0, start), Math.max(0, last - 1));
    end = Math.min(Math.max(start + 1, end), last);
    cursor = end;
    return [start, end];
  });
  return { windows, untimed, outside };
}
