// Reading a time cell of a script: seconds, clock times and frame timecodes, less the
// origin (the timecode of the film's first frame, in seconds).
import { dropAllowed, labelFrame } from "../../state/project/timecode";

const seconds = /^\d+(?:\.\d+)?$/;
const clock = /^(\d{1,3}):(\d{1,2})(?::(\d{1,2}))?(?:\.(\d+)|([:;])(\d{1,3}))?$/;

// Seconds from the film's first frame; null when unreadable.
export function readTime(cell: string, origin: number, tcFps: number): number | null {
  const value = cell.trim().replace(",", ".");
  if (seconds.test(value)) return Number(value) - origin;
  const match = clock.exec(value);
  if (!match) return null;
  const [, a, b, c, fraction, separator, frameText] = match;
  const [h, m, s] = c === undefined ? [null, +a, +b] : [+a, +b, +c];
  if (m > 59 || s > 59) return null;
  if (separator === undefined) return (h ?? 0) * 3600 + m * 60 + s + (fraction ? Number(`0.${fraction}`) : 0) - origin;
  const nominal = Math.round(tcFps);
  const frame = +frameText;
  if (h === null || frame >= nominal) return null;
  const drop = separator === ";" && dropAllowed(nominal);
  const label = labelFrame(h, m, s, frame, nominal, drop);
  if (label === null) return null;
  const start = labelFrame(Math.floor(origin / 3600), 0, 0, 0, nominal, drop)!;
  return (label - start) / tcFps;
}
