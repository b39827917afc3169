// Measuring a capture into a take record: the worker's analysis, the count-in beeps and the
// partners heard in the microphone, and the metadata the take is stored with.
import type { CaptureResult } from "../audio/capture_engine";
import { clipLevel, type Clip } from "../audio/clip_player";
import type { TakeAnalysis } from "../audio/messages";
import { dbfs, goertzelLevel, round } from "./levels";
import type { FilmPlace } from "./journal";
import { savingServices } from "./services";
import type { MeasuredPass, RecordedMeta, TakeRecord } from "./take_record";

// Leaks at or below this level are not worth storing.
const leakFloor = -60;

// The samples of one take and what the capture engine measured of them.
export interface MeasuredSound {
  pcm: Float32Array;
  sr: number;
  peak: number;
  rms: number;
  syncWarn: boolean;
  journaled: Promise<unknown>;
}

export interface TakeShape {
  capture: string;
  // The film time of the first sample, when known.
  t0: number | null;
  preroll: number;
  useBeeps: boolean;
  pass?: string;
}

// The loudest count-in beep found in the capture: beeps 3 and 2 at 1000 Hz, beep 1 at
// 1500 Hz, each searched ±0.1 s around where it sounded.
export function beepLeak(pcm: Float32Array, rate: number, ws: number, beat: number, t0: number): number {
  let leak = -Infinity;
  for (const k of [3, 2, 1]) {
    const frequency = k === 1 ? 1500 : 1000;
    for (let step = -5; step <= 5; step++) {
      const start = (ws - k * beat - t0 + step * 0.02) * rate;
      leak = Math.max(leak, goertzelLevel(pcm, rate, frequency, start, 0.04 * rate));
    }
  }
  return leak;
}

// The partners as the microphone could hear them, with the actor's own line silenced.
export async function partnerMix(guide: Clip[], length: number, rate: number, t0: number, ws: number, we: number): Promise<Float32Array> {
  const mix = new Float32Array(length);
  for (const clip of guide) {
    const buffer = await clip.load();
    const samples = buffer.getChannelData(0);
    const level = clipLevel(clip, buffer.numberOfChannels);
    const offset = Math.round((clip.at - t0) * rate);
    const from = Math.max(0, -offset);
    const to = Math.min(samples.length, length - offset);
    for (let i = from; i < to; i++) mix[i + offset] += samples[i] * level;
  }
  const quietFrom = Math.max(0, Math.round((ws - 0.3 - t0) * rate));
  const quietTo = Math.min(length, Math.round((we + 0.5 - t0) * rate));
  if (quietTo > quietFrom) mix.fill(0, quietFrom, quietTo);
  return mix;
}

const keptLeak = (leak: number | null): number | undefined =>
  leak !== null && Number.isFinite(leak) && leak > leakFloor ? round(leak, 1) : undefined;

function clockOf(pass: MeasuredPass, coarse: boolean): RecordedMeta["clock"] {
  if (!pass.usePic) return "none";
  // The output's clock is the film's own from its first frame: neither a hidden page's
  // coarse picture clock nor a leader comes into it.
  if (pass.native) return "output";
  return coarse ? "coarse" : pass.leader ? "leader" : "picture";
}

// Where a take of the pass starting at film time `t0` sits on the film, as its metadata
// records it; none without picture or a film clock.
export function filmPlaceOf(pass: MeasuredPass, t0: number | null, coarse: boolean): FilmPlace | null {
  if (!pass.usePic || t0 === null) return null;
  return { filmStart: round(t0, 4), clock: clockOf(pass, coarse) };
}

async function guideLeakOf(pass: MeasuredPass, sound: MeasuredSound, t0: number | null): Promise<number | null> {
  if (pass.guide.length === 0 || t0 === null || pass.stalled) return null;
  try {
    const mix = await partnerMix(pass.guide, sound.pcm.length, sound.sr, t0, pass.ws, pass.we);
    return await savingServices().leak(sound.pcm, mix, Math.round(0.1 * sound.sr));
  } catch {
    return null;
  }
}

// The metadata of a take from its measures; absent fields stay out.
export function recordedMeta(
  pass: MeasuredPass,
  sound: MeasuredSound,
  shape: TakeShape,
  analysed: TakeAnalysis | null,
  leaks: { beep: number | null; guide: number | null },
  coarse: boolean,
): RecordedMeta {
  const lufs = analysed && Number.isFinite(analysed.lufs) ? round(analysed.lufs, 2) : null;
  const span = analysed?.span ?? null;
  const meta: RecordedMeta = {
    filmStart: pass.usePic && shape.t0 !== null ? round(shape.t0, 4) : null,
    preroll: round(shape.preroll, 3),
    peak: round(dbfs(sound.peak), 2),
    rms: round(dbfs(sound.rms), 2),
    lufs,
    voice: span ? [round(span.start, 3), round(span.end, 3)] : null,
    variant: pass.variant,
    rate: sound.sr,
    clock: clockOf(pass, coarse),
    inLatencyMs: Math.round(savingServices().inputLatencyMs()),
  };
  const beep = keptLeak(leaks.beep);
  if (beep !== undefined) meta.beepLeak = beep;
  const guide = keptLeak(leaks.guide);
  if (guide !== undefined) meta.guideLeak = guide;
  if (pass.stalled || sound.syncWarn) meta.syncWarn = true;
  if (pass.said.textKey !== undefined) meta.textKey = pass.said.textKey;
  if (pass.said.rev !== undefined) meta.rev = pass.said.rev;
  if (shape.pass !== undefined) meta.pass = shape.pass;
  return meta;
}

// Measures one stretch of sound as a take of the pass's line.
export async function measureSound(pass: MeasuredPass, sound: MeasuredSound, shape: TakeShape, coarse: boolean): Promise<TakeRecord> {
  const analysed = await savingServices().analyse(sound.pcm, sound.sr).catch(() => null);
  const beep = pass.useBeeps && shape.useBeeps && shape.t0 !== null ? beepLeak(sound.pcm, sound.sr, pass.ws, pass.beat, shape.t0) : null;
  const guide = await guideLeakOf(pass, sound, shape.t0);
  return {
    s: pass.s,
    line: pass.line,
    meta: recordedMeta(pass, sound, shape, analysed, { beep, guide }, coarse),
    pcm: sound.pcm,
    sr: sound.sr,
    secs: sound.pcm.length / sound.sr,
    capture: shape.capture,
    journaled: sound.journaled,
    clipped: analysed ? analysed.qc.clipped : null,
    free: pass.free,
  };
}

export function measureTake(pass: MeasuredPass, capture: CaptureResult, filmStart: number | null, coarse: boolean): Promise<TakeRecord> {
  return measureSound(pass, capture, { capture: pass.capture, t0: filmStart, preroll: pass.pre, useBeeps: true }, coarse);
}
