// Cutting the capture of a run of lines into one take per line, in the pauses between them.
import type { CaptureResult } from "../audio/capture_engine";
import { levelBlockSize, levels10ms, speechThreshold } from "../audio/analysis";
import { measureSound, type MeasuredSound } from "./measure_take";
import type { Cover, MeasuredPass, TakeRecord } from "./take_record";

// A pause counts when it holds this many quiet blocks in a row.
const shortestPause = 3;
const fadeSeconds = 0.01;

interface Run {
  from: number;
  to: number;
}

// The runs of at least three quiet blocks within [lo, hi].
function quietRuns(levels: Float64Array, threshold: number, lo: number, hi: number): Run[] {
  const runs: Run[] = [];
  let from = -1;
  for (let b = lo; b <= hi + 1; b++) {
    const quiet = b <= hi && levels[b] <= threshold;
    if (quiet && from < 0) from = b;
    if (!quiet && from >= 0) {
      if (b - from >= shortestPause) runs.push({ from, to: b - 1 });
      from = -1;
    }
  }
  return runs;
}

const distance = (run: Run, d: number) => (d < run.from ? run.from - d : d > run.to ? d - run.to : 0);

// The block to cut at within [lo, hi], as near to `d` as the pauses allow.
function cutBlock(levels: Float64Array, threshold: number, lo: number, hi: number, d: number): number {
  let best: Run | null = null;
  for (const run of quietRuns(levels, threshold, lo, hi)) {
    const nearer = best === null || distance(run, d) < distance(best, d);
    const tieLonger = best !== null && distance(run, d) === distance(best, d) && run.to - run.from > best.to - best.from;
    if (nearer || tieLonger) best = run;
  }
  if (best) return Math.min(Math.max(d, best.from + 1), best.to - 1);
  let quietest = lo;
  for (let b = lo + 1; b <= hi; b++) {
    const quieter = levels[b] < levels[quietest];
    const sameNearer = levels[b] === levels[quietest] && Math.abs(b - d) < Math.abs(quietest - d);
    if (quieter || sameNearer) quietest = b;
  }
  return quietest;
}

// The sample positions of the cuts between consecutive covers, non-decreasing.
export function cutPoints(pcm: Float32Array, rate: number, t0: number, covers: readonly Cover[]): number[] {
  const size = levelBlockSize(rate);
  const levels = levels10ms(pcm, rate);
  const threshold = speechThreshold(levels);
  const last = levels.length - 1;
  const blockOf = (t: number) => Math.round(((t - t0) * rate) / size);
  const cuts: number[] = [];
  let previous = -1;
  for (let k = 0; k + 1 < covers.length; k++) {
    const [a, b] = [covers[k], covers[k + 1]];
    const d = blockOf((a.we + b.ws) / 2);
    const lo = Math.max(previous + 1, blockOf(Math.max(a.ws + 0.1, Math.min(a.we, b.ws) - 0.4)));
    const hi = Math.min(last, blockOf(Math.min(b.we - 0.1, Math.max(a.we, b.ws) + 0.4)));
    const block = lo > hi ? Math.max(d, previous + 1) : cutBlock(levels, threshold, lo, hi, d);
    previous = block;
    cuts.push(Math.min(Math.max(0, block * size + Math.floor(size / 2)), pcm.length));
  }
  for (let i = 1; i < cuts.length; i++) cuts[i] = Math.max(cuts[i], cuts[i - 1]);
  return cuts;
}

// A copy of [from, to) with short fades where it was cut out of the middle.
export function cutSegment(pcm: Float32Array, rate: number, from: number, to: number): Float32Array {
  const segment = pcm.slice(from, to);
  const fade = Math.min(Math.round(fadeSeconds * rate), Math.floor(segment.length / 2));
  for (let i = 0; i < fade; i++) {
    const gain = i / fade;
    if (from > 0) segment[i] *= gain;
    if (to < pcm.length) segment[segment.length - 1 - i] *= gain;
  }
  return segment;
}

function soundOf(pcm: Float32Array, capture: CaptureResult): MeasuredSound {
  let peak = 0;
  let squares = 0;
  for (const x of pcm) {
    peak = Math.max(peak, Math.abs(x));
    squares += x * x;
  }
  const rms = pcm.length > 0 ? Math.sqrt(squares / pcm.length) : 0;
  return { pcm, sr: capture.sr, peak, rms, syncWarn: capture.syncWarn, journaled: capture.journaled };
}

const passOfCover = (pass: MeasuredPass, cover: Cover): MeasuredPass => ({ ...pass, line: cover.id, ws: cover.ws, we: cover.we });

export async function splitRun(pass: MeasuredPass, capture: CaptureResult, filmStart: number | null, coarse: boolean): Promise<TakeRecord[]> {
  const t0 = filmStart;
  const length = capture.pcm.length / capture.sr;
  const covers = t0 === null ? [] : pass.covers.filter((cover) => cover.ws < t0 + length);
  if (t0 === null || covers.length < 2) {
    const first = pass.covers[0];
    const whole = first ? passOfCover(pass, first) : pass;
    const preroll = t0 === null || !first ? pass.pre : Math.max(0, first.ws - t0);
    return [await measureSound(whole, capture, { capture: pass.capture, t0, preroll, useBeeps: true }, coarse)];
  }
  const cuts = cutPoints(capture.pcm, capture.sr, t0, covers);
  const bounds = [0, ...cuts, capture.pcm.length];
  const takes: TakeRecord[] = [];
  for (let k = 0; k < covers.length; k++) {
    const [from, to] = [bounds[k], bounds[k + 1]];
    const sound = soundOf(cutSegment(capture.pcm, capture.sr, from, to), capture);
    const start = t0 + from / capture.sr;
    const shape = { capture: crypto.randomUUID(), t0: start, preroll: Math.max(0, covers[k].ws - start), useBeeps: k === 0, pass: pass.capture };
    takes.push(await measureSound(passOfCover(pass, covers[k]), sound, shape, coarse));
  }
  return takes;
}
