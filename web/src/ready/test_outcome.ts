// What one test recording says: the report of its channels (moved to the voice's input when
// the input was not chosen by hand), the residual latency from the probe and the verdict.
import { testReport, type TestReport } from "./level_stats";
import { findProbe } from "./probe";
import { testSeconds } from "./test_plan";
import { verdictOf, type Verdict } from "./verdict";

export interface TestRecording {
  chans: Float32Array[]; // every input channel, from the capture's first frame
  rate: number;
  frames: number; // captured frames (not counting lost ones)
  gaps: number;
  // The time (ms, on one clock with the probe's) of the first frame, as the capture placed
  // it, and the compensation (residual and manual offset, ms) it applied doing so.
  atMs: number;
  appliedMs: number;
  probeMs: number | null; // when the probe was heard; none when it did not play
  probeRate: number;
}

export interface TestContext {
  channel: number;
  manual: boolean; // the input chosen by hand stays
  deviceRate: number;
  processed: boolean;
  inMs: number;
  outMs: number;
}

export interface TestOutcome {
  report: TestReport | null;
  moved: number | null;
  residualMs: number | null;
  verdict: Verdict;
}

const residualRange: [number, number] = [-100, 400];

export function residualOf(recording: TestRecording, channel: number): { residualMs: number | null; gainDb: number | null } {
  const pcm = recording.chans[channel];
  if (recording.probeMs === null || !pcm) return { residualMs: null, gainDb: null };
  const expected = (recording.probeMs - recording.atMs) / 1000;
  const found = findProbe(pcm, recording.rate, recording.probeRate, expected);
  if (!found) return { residualMs: null, gainDb: null };
  const residual = recording.atMs + found.at * 1000 + recording.appliedMs - recording.probeMs;
  const kept = residual >= residualRange[0] && residual <= residualRange[1];
  return { residualMs: kept ? Math.round(residual * 10) / 10 : null, gainDb: found.gainDb };
}

export function testOutcome(recording: TestRecording, context: TestContext): TestOutcome {
  const missing = 1 - recording.frames / (testSeconds * recording.rate);
  let report: TestReport | null = null;
  let moved: number | null = null;
  if (missing < 0.5 && recording.chans.length > 0) {
    const channel = Math.min(context.channel, recording.chans.length - 1);
    report = testReport(recording.chans, recording.rate, channel);
    if (report.pick !== null && report.pick !== channel && !context.manual) {
      moved = report.pick;
      report = { ...report, tested: moved };
    }
  }
  const { residualMs, gainDb } = report ? residualOf(recording, report.tested) : { residualMs: null, gainDb: null };
  const verdict = verdictOf({
    report, missing, gaps: recording.gaps, probeGainDb: gainDb, deviceRate: context.deviceRate,
    processed: context.processed, inMs: context.inMs, outMs: context.outMs, residualMs,
  });
  return { report, moved, residualMs, verdict };
}
