// The timing rules of a recording pass: the count-in, the lines a run covers, the next take
// number, where a pass ends and the timing of a run's later lines.
import type { PassTiming } from "../monitor/cue_visual";
import { lineOfTakeFile, type ScriptLine, type TakeFile } from "../model/script_model";
import type { Prefs } from "../state/prefs";

export interface Cover {
  id: string;
  ix: number;
  ws: number;
  we: number;
}

export interface CountIn {
  pre: number;
  beeps: boolean;
}

// The count-in of a free take, given the settings and the length of the beeps' count-in.
export function freeCountIn(prefs: Pick<Prefs, "freeFollow" | "preroll" | "beeps" | "freeBeeps" | "freePreroll">, countIn: number): CountIn {
  if (prefs.freeFollow) return { pre: Math.max(prefs.preroll, countIn), beeps: prefs.beeps };
  if (prefs.freeBeeps) return { pre: Math.max(prefs.freePreroll, countIn), beeps: true };
  return { pre: Math.max(0, prefs.freePreroll), beeps: false };
}

const roleOf = (line: ScriptLine) => line.roleId ?? "";

// The lines of the current line's role from it to the selection's end (and, keeping rolling,
// every later line of that role), leaving out cut lines.
export function coversOf(lines: ScriptLine[], current: number, selEnd: string | null, fps: number, keepRolling: boolean): Cover[] {
  const first = lines[current];
  if (!first) return [];
  const endIx = selEnd === null ? -1 : lines.findIndex((line) => line.id === selEnd);
  const end = endIx < 0 ? current : endIx;
  const last = keepRolling ? lines.length - 1 : Math.max(current, end);
  const covers: Cover[] = [];
  for (let ix = Math.min(current, end); ix <= last; ix++) {
    const line = lines[ix];
    if (roleOf(line) !== roleOf(first) || line.cut !== undefined) continue;
    covers.push({ id: line.id, ix, ws: line.window[0] / fps, we: line.window[1] / fps });
  }
  return covers;
}

export const isRun = (covers: Cover[], keepRolling: boolean): boolean =>
  covers.length > 0 && (keepRolling || covers.length > 1);

const takeNumber = /-t(\d+)\.wav$/i;

// One more than the largest take number of the line among its takes and trashed takes.
export function takeNumberAfter(lineId: string, lists: TakeFile[][]): number {
  let highest = 0;
  for (const list of lists)
    for (const take of list) {
      if (lineOfTakeFile(take.file) !== lineId) continue;
      highest = Math.max(highest, Number(takeNumber.exec(take.file)?.[1] ?? 0));
    }
  return highest + 1;
}

// Where a pass stops by itself.
export function passEnd(options: { rolling: boolean; duration: number; covers: Cover[]; we: number; punch: number; postroll: number }): number {
  const lastWe = options.covers.at(-1)?.we ?? options.we;
  if (options.rolling) return Math.max(options.duration, lastWe) + options.postroll;
  return Math.max(lastWe, options.punch) + options.postroll;
}

// The live cover of a run at film time t: the first whose gap's middle to the next lies after t.
export function liveCoverIndex(covers: Cover[], t: number): number {
  for (let k = 0; k < covers.length - 1; k++) if ((covers[k].we + covers[k + 1].ws) / 2 > t) return k;
  return covers.length - 1;
}

// The timing of the k-th cover of a run: its own window, its pre-roll reaching back to the
// middle of the gap before it, no beeps, no leader. The first keeps the pass's own.
export function coverTiming(pass: PassTiming, covers: Cover[], k: number): PassTiming {
  if (k <= 0) return pass;
  const cover = covers[k];
  const gapMiddle = (covers[k - 1].we + cover.ws) / 2;
  return { ws: cover.ws, len: cover.we - cover.ws, beat: pass.beat, pre: Math.max(pass.beat, cover.ws - gapMiddle), beeps: false, leader: false };
}
