// The A/B comparison of one take: A as recorded, B through the current settings, C a kept B,
// R what the cleanup removed. Renders come from the native side; every await checks its
// generation, so only the newest render installs sounds or touches the log. Three caches
// make a return to earlier settings instant. All present sides play together and a switch
// moves gains only.
import { markRaw, reactive } from "vue";
import type { TakePreview } from "../bridge/command_records";
import type { Clock } from "../audio/clock";
import { averageSpectrum } from "../audio/spectrum";
import { settingsKey, type Recipe } from "../model/recipe";
import { presetIds, presetSettings, type PresetId } from "../model/recipe_presets";
import { cleanupKey, processingKey, rawKey, type AbSubject } from "./ab_keys";
import { Lru } from "./lru";

export type Side = "A" | "B" | "C" | "R";
export const sides: Side[] = ["A", "B", "C", "R"];

// A decoded preview file: its path in the project (the native output plays it from there).
export interface AbSound {
  path: string;
  samples: Float32Array;
  rate: number;
}

export interface AbVoice {
  side: Side;
  path: string;
  rate: number;
  gainDb: number;
}

// The output that plays the sides in step.
export interface AbOutput {
  start(voices: AbVoice[], from: number, until: number): Promise<void>;
  gains(gains: Partial<Record<Side, number>>): void;
  stop(): void;
  // Seconds into the sounds while playing, null once stopped or ended.
  position(): number | null;
}

export interface AbParts {
  render(args: { id: string; take: string; fx: Recipe; generation?: number }): Promise<TakePreview>;
  flush(id: string): Promise<void>;
  load(id: string, path: string, version?: string): Promise<AbSound>;
  output: AbOutput;
  clock: Clock;
  wallMs(): number;
  cancelled(failure: unknown): boolean;
  errorText(failure: unknown): string;
  // Why a render may not start now ("" when it may): a recording, a processing run.
  blocked(): string;
}

export const previewFolder = "processed/preview/";
export const silentDb = -120;
const peakCount = 1200;
const settleMs = 250;

interface Buffers {
  A: AbSound | null;
  B: AbSound | null;
  C: AbSound | null;
  R: AbSound | null;
}

export function peaksOf(samples: Float32Array, count = peakCount): Float32Array {
  const peaks = new Float32Array(count);
  if (samples.length === 0) return peaks;
  for (let k = 0; k < count; k++) {
    const from = Math.floor((k * samples.length) / count);
    const to = Math.max(from + 1, Math.floor(((k + 1) * samples.length) / count));
    let peak = 0;
    for (let i = from; i < to && i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i]));
    peaks[k] = peak;
  }
  return peaks;
}

const durationOf = (sound: AbSound | null) => (sound ? sound.samples.length / sound.rate : 0);

export class AbCompare {
  readonly state = reactive({
    cue: 0,
    file: null as string | null,
    key: "",
    side: "B" as Side,
    ready: false,
    playing: false,
    rendering: false,
    log: "",
    kept: null as { key: string; name: string } | null,
    removed: false,
    sweep: { busy: false, done: 0, total: 0 },
    peaks: markRaw(new Float32Array(0)) as Float32Array,
    spectrum: null as Float32Array | null,
    rate: 48000,
    duration: 0,
    voiceDb: 0,
  });
  private buffers: Buffers = { A: null, B: null, C: null, R: null };
  private readonly raw = new Lru<AbSound>(8);
  private readonly processed = new Lru<AbSound>(16);
  private readonly removedCache = new Lru<AbSound | null>(16);
  private generation = 0;
  private timer: number | null = null;
  // Set while a play is being started: the output has no position yet.
  private starting = false;

  constructor(private readonly parts: AbParts) {}

  cached(subject: AbSubject): boolean {
    return this.raw.has(rawKey(subject)) && this.processed.has(processingKey(subject)) && this.removedCache.has(cleanupKey(subject));
  }

  presetReady(subject: AbSubject, id: PresetId): boolean {
    return this.processed.has(processingKey({ ...subject, fx: presetSettings(id, subject.fx.model) }));
  }

  // A settings change: at once when everything is cached, else after a quiet 250 ms.
  changed(subject: AbSubject | null): void {
    if (!subject || (!this.state.ready && !this.state.rendering)) return;
    if (this.timer !== null) this.parts.clock.clearTimeout(this.timer);
    this.timer = null;
    if (this.cached(subject)) return void this.render(subject);
    this.timer = this.parts.clock.setTimeout(() => {
      this.timer = null;
      void this.render(subject);
    }, settleMs);
  }

  async render(subject: AbSubject | null): Promise<void> {
    if (!subject || this.parts.blocked() !== "") return;
    const generation = ++this.generation;
    const current = () => generation === this.generation;
    const fxKey = settingsKey(subject.fx);
    const raw = this.raw.get(rawKey(subject));
    const processed = this.processed.get(processingKey(subject));
    const removedKey = cleanupKey(subject);
    if (raw && processed && this.removedCache.has(removedKey)) {
      this.install(subject.take, fxKey, raw, processed, this.removedCache.get(removedKey) ?? null);
      this.state.rendering = false;
      return;
    }
    this.state.rendering = true;
    try {
      await this.parts.flush(subject.project);
      if (!current()) return;
      const answer = await this.parts.render({
        id: subject.project,
        take: subject.take,
        fx: subject.fx,
        generation: this.parts.wallMs() * 1000 + (generation % 1000),
      });
      if (!current()) return;
      const fxCacheKey = processingKey(subject, answer.ref);
      const [a, b, r] = await Promise.all([
        raw ?? this.parts.load(subject.project, previewFolder + answer.raw, subject.take),
        this.processed.get(fxCacheKey) ?? this.parts.load(subject.project, previewFolder + answer.fx),
        answer.removed ? (this.removedCache.get(removedKey) ?? this.parts.load(subject.project, previewFolder + answer.removed)) : null,
      ]);
      this.raw.set(rawKey(subject), a);
      this.processed.set(fxCacheKey, b);
      this.removedCache.set(removedKey, r);
      if (!current()) return;
      this.state.log = "";
      this.install(subject.take, fxKey, a, b, r);
    } catch (failure) {
      if (current() && !this.parts.cancelled(failure)) this.state.log = this.parts.errorText(failure);
    } finally {
      if (current()) this.state.rendering = false;
    }
  }

  private install(file: string, key: string, a: AbSound, b: AbSound, r: AbSound | null): void {
    const wasPlaying = this.state.playing;
    const position = this.position();
    this.stopOutput();
    this.buffers = { A: a, B: b, C: this.buffers.C, R: r };
    const state = this.state;
    state.file = file;
    state.key = key;
    state.removed = r !== null;
    if (state.side === "R" && !r) state.side = "B";
    state.peaks = markRaw(peaksOf(b.samples));
    state.spectrum = markRaw(averageSpectrum(b.samples));
    state.rate = b.rate > 0 && Number.isFinite(b.rate) ? b.rate : 48000;
    state.duration = Math.max(...sides.map((side) => durationOf(this.buffers[side])));
    state.ready = true;
    if (wasPlaying) void this.playFrom(Math.min(position, Math.max(0, state.duration - 0.05)));
    else state.cue = position;
  }

  private gainsFor(side: Side): Partial<Record<Side, number>> {
    const gains: Partial<Record<Side, number>> = {};
    for (const each of sides) if (this.buffers[each]) gains[each] = each === side ? this.state.voiceDb : silentDb;
    return gains;
  }

  private async playFrom(from: number): Promise<void> {
    const gains = this.gainsFor(this.state.side);
    const voices: AbVoice[] = [];
    for (const side of sides) {
      const sound = this.buffers[side];
      if (sound) voices.push({ side, path: sound.path, rate: sound.rate, gainDb: gains[side] ?? silentDb });
    }
    if (voices.length === 0) return;
    this.state.cue = from;
    this.state.playing = true;
    this.starting = true;
    try {
      await this.parts.output.start(voices, from, this.state.duration);
    } catch (failure) {
      this.state.playing = false;
      this.state.log = this.parts.errorText(failure);
    } finally {
      this.starting = false;
    }
  }

  // The position while playing (and the end of playback noticed), else the cue.
  position(): number {
    if (!this.state.playing || this.starting) return this.state.cue;
    const at = this.parts.output.position();
    if (at === null) {
      this.state.playing = false;
      this.state.cue = 0;
      return 0;
    }
    return Math.min(this.state.duration, Math.max(0, at));
  }

  toggle(): void {
    if (this.state.playing) return this.stop();
    if (!this.state.ready) return;
    const cue = this.state.cue;
    void this.playFrom(cue < this.state.duration - 0.05 ? cue : 0);
  }

  stop(): void {
    if (this.state.playing) this.state.cue = this.position();
    this.stopOutput();
  }

  private stopOutput(): void {
    this.parts.output.stop();
    this.state.playing = false;
  }

  seek(fraction: number): void {
    const at = Math.min(Math.max(fraction, 0), 1) * this.state.duration;
    if (this.state.playing) {
      this.stopOutput();
      void this.playFrom(at);
    } else this.state.cue = at;
  }

  has(side: Side): boolean {
    return this.buffers[side] !== null;
  }

  setSide(side: Side): void {
    if ((side === "C" || side === "R") && !this.buffers[side]) return;
    this.state.side = side;
    if (this.state.playing) this.parts.output.gains(this.gainsFor(side));
  }

  setVoiceDb(db: number): void {
    this.state.voiceDb = db;
    if (this.state.playing) this.parts.output.gains(this.gainsFor(this.state.side));
  }

  // "To C": the B that plays now is kept under the name of its preset, else "kept".
  keep(name: string): void {
    if (!this.buffers.B) return;
    this.buffers.C = this.buffers.B;
    this.state.kept = { key: this.state.key, name };
    if (this.state.playing) {
      const at = this.position();
      this.stopOutput();
      void this.playFrom(at);
    }
  }

  // Another take: nothing of the last one stays, C included.
  dropTake(): void {
    this.stopOutput();
    this.generation++;
    this.buffers = { A: null, B: null, C: null, R: null };
    Object.assign(this.state, { cue: 0, file: null, key: "", ready: false, rendering: false, kept: null, removed: false, spectrum: null, duration: 0 });
    this.state.peaks = markRaw(new Float32Array(0));
    if (this.state.side === "C" || this.state.side === "R") this.state.side = "B";
  }

  // The project closed: the caches go too; the side stays.
  reset(): void {
    if (this.timer !== null) this.parts.clock.clearTimeout(this.timer);
    this.timer = null;
    const side = this.state.side;
    this.dropTake();
    this.raw.clear();
    this.processed.clear();
    this.removedCache.clear();
    this.state.side = side === "C" || side === "R" ? "B" : side;
    this.state.log = "";
    this.state.sweep = { busy: false, done: 0, total: 0 };
  }

  // Every built-in preset rendered ahead, one after another, into the processed cache.
  async sweep(subjectNow: () => AbSubject | null): Promise<void> {
    const first = subjectNow();
    if (!first || this.state.sweep.busy) return;
    this.state.sweep = { busy: true, done: 0, total: presetIds.length };
    const sweep = this.state.sweep;
    const same = () => {
      const now = subjectNow();
      return now !== null && now.project === first.project && now.take === first.take;
    };
    try {
      for (const id of presetIds) {
        if (!same()) return;
        while (this.state.rendering) await new Promise<void>((go) => this.parts.clock.setTimeout(go, 100));
        if (!same()) return;
        const subject = { ...subjectNow()!, fx: presetSettings(id, first.fx.model) };
        if (!this.processed.has(processingKey(subject))) {
          await this.parts.flush(subject.project);
          const answer = await this.parts.render({ id: subject.project, take: subject.take, fx: subject.fx });
          const [raw, processed] = await Promise.all([
            this.raw.get(rawKey(subject)) ?? this.parts.load(subject.project, previewFolder + answer.raw, subject.take),
            this.parts.load(subject.project, previewFolder + answer.fx),
          ]);
          this.raw.set(rawKey(subject), raw);
          this.processed.set(processingKey(subject, answer.ref), processed);
        }
        sweep.done++;
      }
    } catch (failure) {
      if (!this.parts.cancelled(failure)) this.state.log = this.parts.errorText(failure);
    } finally {
      sweep.busy = false;
    }
  }
}
