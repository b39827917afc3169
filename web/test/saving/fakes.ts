// Stand-ins for take saving's tests: the worker's answers, a pass, a capture and an open
// project.
import type { CaptureResult } from "../../src/audio/capture_engine";
import type { TakeAnalysis } from "../../src/audio/messages";
import { wireSaving } from "../../src/saving/services";
import type { MeasuredPass, TakeRecord } from "../../src/saving/take_record";
import { normalise, type OpenBundle } from "../../src/state/project/open_project";
import { store } from "../../src/state/project/project_store";
import { windowState } from "../support/window_state";

export interface FakeWorker {
  analysis: Partial<TakeAnalysis> | null;
  leak: number | null;
  played: string[];
  filled: string[];
}

// The worker answers `analysis` (null: it fails) and the leak measure `leak`.
export function fakeServices(): FakeWorker {
  const worker: FakeWorker = { analysis: { lufs: -20, span: null, qc: { clipped: 0 } }, leak: null, played: [], filled: [] };
  wireSaving({
    ...windowState,
    analyse: async () => {
      if (!worker.analysis) throw new Error("worker gone");
      return { lufs: -20, span: null, peaks: new Float32Array(0), qc: { clipped: 0 }, ...worker.analysis } as TakeAnalysis;
    },
    leak: async () => {
      if (worker.leak === null) throw new Error("no leak measure");
      return worker.leak;
    },
    inputLatencyMs: () => 12.6,
    playTake: async (file: string) => void worker.played.push(file),
    restoreParts: async () => {},
    queueFill: (file: string) => void worker.filled.push(file),
  });
  return worker;
}

export const restoreServices = () => wireSaving(null);

export const passCapture = "11111111-2222-4333-8444-555555555555";

export function pass(fields: Partial<MeasuredPass> = {}): MeasuredPass {
  return {
    s: "p1",
    line: "L1",
    capture: passCapture,
    ws: 1,
    we: 2,
    beat: 0.5,
    pre: 1.5,
    useBeeps: false,
    usePic: true,
    leader: false,
    native: false,
    stalled: false,
    variant: "full",
    said: { textKey: "0123456789abcdef", rev: 2 },
    free: false,
    guide: [],
    covers: [{ id: "L1", ix: 0, ws: 1, we: 2 }],
    ...fields,
  };
}

export function captured(pcm: Float32Array, sr: number, fields: Partial<CaptureResult> = {}): CaptureResult {
  let peak = 0;
  let squares = 0;
  for (const x of pcm) {
    peak = Math.max(peak, Math.abs(x));
    squares += x * x;
  }
  return {
    pcm, f0: 0, sr, at: 0, atHost: null, peak, rms: Math.sqrt(squares / Math.max(1, pcm.length)),
    gaps: 0, chans: null, journaled: Promise.resolve(true), syncWarn: false, ...fields,
  };
}

export function takeRecord(fields: Partial<TakeRecord> = {}, meta: Partial<TakeRecord["meta"]> = {}): TakeRecord {
  return {
    s: "p1",
    line: "L1",
    meta: { filmStart: 1, preroll: 1.5, peak: -6, rms: -20, lufs: -21, voice: null, variant: "full", rate: 8000, clock: "picture", inLatencyMs: 12, ...meta },
    pcm: new Float32Array(800).fill(0.1),
    sr: 8000,
    secs: 0.1,
    capture: crypto.randomUUID(),
    journaled: Promise.resolve(true),
    clipped: 0,
    free: false,
    ...fields,
  };
}

export function openProject(lines: string[] = ["L1", "L2", "L3"]) {
  const bundle = {
    id: "p1", project: { title: "Сад", kind: "video", created: "" },
    script: { lines: lines.map((id, i) => ({ id, text: "", window: [i * 50, i * 50 + 25] })), roles: [], revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames: 1000 },
    state: { lines: { L1: { status: "retake" } }, takes: {} }, mix: {}, rev: 1, takes: [], trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: true, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
  return store.project;
}
