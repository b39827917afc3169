// Keeps the booth's picture on the main window's film clock: a re-seek (aimed a measured lead
// ahead) only on a large median error, otherwise the playback rate steered by at most ±8 %,
// held 250 ms after each change, with a wider dead band at rate 1 than away from it, and
// changed in steps of at least 0.01 while steering.

export interface FollowedPicture {
  currentTime: number;
  readonly duration: number; // NaN while unknown
  readonly paused: boolean;
  readonly seeking: boolean;
  readonly hasMetadata: boolean;
  playbackRate: number;
  play(): Promise<void>; // settles once the element plays, or failed to
  pause(): void;
}

export interface FilmClock {
  // The film position (s) at booth performance time t (ms); null while unknown.
  filmAt(t: number): number | null;
  running(): boolean;
}

const median = (values: number[]) => (values.length === 0 ? 0 : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const rateStep = 0.01;

export class Follower {
  lead = 0.05;
  err = 0;
  rate = 1;
  seeks = 0;
  frame = 1 / 24;
  private errors: number[] = [];
  private frames: number[] = [];
  private lastMedia = -1;
  private justSeeked = false;
  private holdUntil = 0;
  private rateHoldUntil = 0;
  private pending: number | null = null;
  private seekTarget = 0;
  private priming = false;

  constructor(
    private readonly picture: FollowedPicture,
    private readonly clock: FilmClock,
  ) {}

  private durationOr0 = () => (Number.isFinite(this.picture.duration) ? this.picture.duration : 0);
  // An error this large is mended by a re-seek rather than by the rate.
  private reseekBand = () => Math.max(0.2, 4 * this.frame);

  seekTo(t: number): void {
    if (this.picture.seeking) this.pending = t;
    else this.picture.currentTime = t;
  }

  // The element finished a seek: a target asked for meanwhile goes next.
  seeked(): void {
    const target = this.pending;
    this.pending = null;
    if (target !== null && Math.abs(target - this.picture.currentTime) > 0.001) this.picture.currentTime = target;
  }

  reseek(now: number): void {
    const target = this.clock.filmAt(now + this.lead * 1000);
    if (target === null) return;
    this.seeks++;
    this.errors = [];
    this.frames = [];
    this.lastMedia = -1;
    this.justSeeked = true;
    this.holdUntil = now + 500;
    this.picture.playbackRate = 1;
    this.seekTarget = clamp(target, 0, this.durationOr0());
    this.seekTo(this.seekTarget);
    void this.picture.play().catch(() => {});
  }

  // The element's data arrived. A media pipeline that stands loaded but never played starts,
  // on a PulseAudio output, only as much later as it stood (its sound stream's clock ran on
  // meanwhile), also when muted; played once now, it starts at once whenever the film does.
  // The ticks leave it alone until the play has begun; the next one pauses it again.
  async loaded(): Promise<void> {
    this.priming = true;
    try {
      await this.picture.play();
    } catch {
      // a picture that cannot play is held by the ticks as before
    } finally {
      this.priming = false;
    }
  }

  // A presented frame: its media time and when it is expected on screen (booth ms).
  onFrame(mediaTime: number, expectedDisplay: number | null, now: number): void {
    const step = mediaTime - this.lastMedia;
    this.lastMedia = mediaTime;
    if (step > 0.005 && step < 0.1) {
      this.frames.push(step);
      if (this.frames.length > 15) this.frames.shift();
    }
    this.frame = this.frames.length >= 3 ? median(this.frames) : 1 / 24;
    if (!this.clock.running() || this.picture.paused || this.picture.seeking || expectedDisplay === null) return;
    const p = this.clock.filmAt(expectedDisplay);
    if (p === null || p < 0) return;
    const e = mediaTime - p;
    if (this.justSeeked) {
      // The element may still present a frame from before the seek: it says nothing of the
      // lead, and taken for the seek's error it would throw the lead to its bound.
      if (Math.abs(mediaTime - this.seekTarget) > this.reseekBand()) return;
      this.justSeeked = false;
      this.lead = clamp(this.lead - e, 0.02, 0.8);
    }
    this.errors.push(e);
    if (this.errors.length > 9) this.errors.shift();
    this.err = median(this.errors);
    if (this.errors.length >= 3 && Math.abs(this.err) > this.reseekBand()) return this.reseek(now);
    if (now < this.rateHoldUntil) return;
    const current = this.picture.playbackRate;
    const band = current === 1 ? 0.6 : 0.25;
    const wanted = Math.abs(this.err) < band * this.frame ? 1 : 1 - clamp(1.5 * this.err, -0.08, 0.08);
    // Each rate change costs the picture a flushing seek in its media pipeline, tens of
    // milliseconds lost: a rate away from 1 is kept while the error shrinks, and only a
    // correction larger by a step, the other way, or the return to 1 changes it.
    const shrinking = current !== 1 && wanted !== 1 && (wanted - 1) * (current - 1) > 0 && Math.abs(wanted - 1) < Math.abs(current - 1) + rateStep;
    const next = shrinking ? current : wanted;
    if (Math.abs(next - current) > 0.002) {
      this.picture.playbackRate = next;
      this.rateHoldUntil = now + 250;
      this.errors = [];
    }
    this.rate = next;
  }

  // Every display frame while the clock runs, and after each scene, clock or loaded event.
  tick(now: number): void {
    if (!this.picture.hasMetadata || this.priming) return;
    const p = this.clock.filmAt(now);
    const duration = this.durationOr0();
    if (!this.clock.running() || p === null || p < 0 || p >= duration) {
      if (!this.picture.paused) this.picture.pause();
      if (p === null) return;
      const target = clamp(p, 0, duration);
      if (Math.abs(target - this.picture.currentTime) > 0.02 && target !== this.pending) this.seekTo(target);
      return;
    }
    if (this.picture.paused && now > this.holdUntil) this.reseek(now);
  }

  diagnostics(estimate: { rtt: number; delta: number | null }) {
    return {
      errMs: Math.round(this.err * 10000) / 10,
      rate: this.rate,
      seeks: this.seeks,
      leadMs: Math.round(this.lead * 1000),
      frameMs: Math.round(this.frame * 10000) / 10,
      rttMs: Math.round(estimate.rtt * 100) / 100,
      deltaMs: estimate.delta,
    };
  }
}
