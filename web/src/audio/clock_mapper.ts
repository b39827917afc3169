// Maps the native audio clock onto the page's performance clock from timed samples of
// `audio_clock`: the sample with the shortest round trip gives the offset; a sample that
// disagrees by more than the uncertainty counts as a jump and restarts the set.
import type { Clock } from "./clock";

export interface ClockSample {
  offset: number;
  roundTrip: number;
}

const keptSamples = 30;
const toleranceMs = 1;
const startUpSamples = 8;
const sampleEveryMs = 1000;

export class ClockMapper {
  jumps = 0;
  offset = 0;
  error = 0;
  private samples: ClockSample[] = [];
  private following: Promise<void> | null = null;

  // Eight samples at once, then one a second, for everyone who maps by this mapping (the
  // input and the output share the window's): each of them sampling on its own timer
  // doubled the calls of an idle studio. Later calls answer the first's start-up.
  follow(clock: Clock, audioClock: () => Promise<number>): Promise<void> {
    this.following ??= (async () => {
      const sample = () => sampleAudioClock(this, () => clock.now(), audioClock);
      for (let k = 0; k < startUpSamples; k++) await sample();
      clock.setInterval(() => void sample(), sampleEveryMs);
    })();
    return this.following;
  }

  // `before` and `after` are performance times around the call that answered `native`.
  add(before: number, native: number, after: number): void {
    const sample = { offset: native - (before + after) / 2, roundTrip: after - before };
    if (this.samples.length > 0 && Math.abs(sample.offset - this.offset) > sample.roundTrip / 2 + this.error + toleranceMs) {
      this.jumps++;
      this.samples = [];
    }
    this.samples.push(sample);
    if (this.samples.length > keptSamples) this.samples.shift();
    let best = this.samples[0];
    for (const kept of this.samples) if (kept.roundTrip < best.roundTrip) best = kept;
    this.offset = best.offset;
    this.error = best.roundTrip / 2;
  }

  // A native time (ms) on the performance clock.
  toPerformance(native: number): number {
    return native - this.offset;
  }
}

// Adds one timed sample of the audio clock; a failed call leaves the mapping as it was.
async function sampleAudioClock(mapper: ClockMapper, now: () => number, audioClock: () => Promise<number>): Promise<void> {
  try {
    const before = now();
    const native = await audioClock();
    mapper.add(before, native, now());
  } catch {
    // the mapping stays
  }
}
