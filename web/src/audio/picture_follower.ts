// Keeps a picture on a film clock (the booth's on the main window's, the main window's on the
// native output's): a re-seek (aimed a measured lead
// ahead) only on a large median error, otherwise the playback rate steered by at most ±8 %,
// held 250 ms after each change, with a wider dead band at rate 1 than away from it.
//
// Each rate change costs the picture a flushing seek in its media pipeline: the picture stands
// while the film runs on, tens of milliseconds on a quiet machine and a hundred or more on a
// busy one. The follower measures that cost on the frames after every change and aims by it:
// a correction steers out the error that the change and the later return to 1 leave, the
// return goes as soon as the error it leaves is inside the band, and a rate away from 1 is
// kept while the error shrinks.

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

// An error (s) and the booth time (ms) its frame was shown.
interface Sample {
  e: number;
  at: number;
}

// A rate change being measured: the error when it was made, carried on at its new rate,
// against the errors of the frames after it.
interface RateChange {
  at: number;
  err: number;
  rate: number;
  lost: number[];
}

const median = (values: number[]) => (values.length === 0 ? 0 : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const rateStep = 0.01;
// An error (s) seen at booth time `from` (ms), as it stands at `to` with the picture at `rate`.
const carried = (e: number, rate: number, from: number, to: number) => e + ((rate - 1) * (to - from)) / 1000;
const costsKept = 5;

export class Follower {
  lead = 0.05;
  err = 0;
  rate = 1;
  seeks = 0;
  frame = 1 / 24;
  cost = 0; // what a rate change costs the picture (s): the median of the last ones measured
  private errors: Sample[] = [];
  private frames: number[] = [];
  private costs: number[] = [];
  private change: RateChange | null = null;
  private lastMedia = -1;
  private justSeeked = false;
  private holdUntil = 0;
  private rateHoldUntil = 0;
  private pending: number | null = null;
  private seekFrom = 0;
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
    this.change = null;
    this.lastMedia = -1;
    this.justSeeked = true;
    this.holdUntil = now + 500;
    this.picture.playbackRate = 1;
    this.seekFrom = this.picture.currentTime;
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
      // The lead comes from the first frame the picture plays after the seek. Before it the
      // element may still present the frame it showed before the seek, and it presents the
      // frame at the target as soon as the seek lands, before it plays on: taken for the
      // seek's error, either would throw the lead off by the start's delay or to its bound.
      const fromBefore = Math.abs(mediaTime - this.seekFrom);
      if (mediaTime <= this.seekTarget || (fromBefore <= this.frame && fromBefore < mediaTime - this.seekTarget)) return;
      this.justSeeked = false;
      this.lead = clamp(this.lead - e, 0.02, 0.8);
    }
    this.errors.push({ e, at: expectedDisplay });
    if (this.errors.length > 9) this.errors.shift();
    this.err = median(this.errors.map((sample) => sample.e));
    const change = this.change;
    change?.lost.push(carried(change.err, change.rate, change.at, expectedDisplay) - e);
    if (this.errors.length >= 3 && Math.abs(this.err) > this.reseekBand()) return this.reseek(now);
    // The rate is judged again once the hold is over and three frames at least were shown
    // at it, which also tell what the last change cost.
    if (now < this.rateHoldUntil || this.errors.length < 3) return;
    if (change) this.measured(change);
    const current = this.picture.playbackRate;
    const err = this.errorAt(expectedDisplay, current);
    const next = this.nextRate(current, err);
    if (Math.abs(next - current) > 0.002) {
      this.change = { at: expectedDisplay, err, rate: next, lost: [] };
      this.picture.playbackRate = next;
      this.rateHoldUntil = now + 250;
      this.errors = [];
    }
    this.rate = next;
  }

  // The error the picture lost at a change beyond what its new rate explains.
  private measured(change: RateChange): void {
    this.change = null;
    this.costs.push(median(change.lost));
    if (this.costs.length > costsKept) this.costs.shift();
    this.cost = Math.max(0, median(this.costs));
  }

  // The error of the window's frames carried on to booth time t at the given rate.
  private errorAt(t: number, rate: number): number {
    return median(this.errors.map((sample) => carried(sample.e, rate, sample.at, t)));
  }

  private nextRate(current: number, err: number): number {
    const { cost, frame } = this;
    // A change now and the return to 1 later each lose `cost`: the rate steers out the rest,
    // by a step at least.
    const aim = err - 2 * cost;
    const wanted = 1 - Math.sign(aim) * clamp(1.5 * Math.abs(aim), rateStep, 0.08);
    // A correction is worth its changes only for an error larger than they may miss by, and
    // always for a whole frame.
    const band = clamp(cost / 2, 0.6 * frame, frame);
    if (current === 1) return Math.abs(err) < band ? 1 : wanted;
    // What a return to 1 now would leave, and how far the error still runs at this rate
    // until a return leaves nothing.
    const left = err - cost;
    const toRun = current > 1 ? -left : left;
    const sameWay = (wanted - 1) * (current - 1) > 0;
    if (toRun < 0.25 * frame) return !sameWay && Math.abs(left) >= band ? wanted : 1;
    // On its way the rate is kept, unless a correction larger by a step is wanted.
    return sameWay && Math.abs(wanted - 1) >= Math.abs(current - 1) + rateStep ? wanted : current;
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

// The picture element as the follower sees it.
export function followedElement(element: HTMLVideoElement): FollowedPicture {
  return {
    get currentTime() {
      return element.currentTime;
    },
    set currentTime(t: number) {
      element.currentTime = t;
    },
    get duration() {
      return element.duration;
    },
    get paused() {
      return element.paused;
    },
    get seeking() {
      return element.seeking;
    },
    get hasMetadata() {
      return element.readyState >= 1;
    },
    get playbackRate() {
      return element.playbackRate;
    },
    set playbackRate(rate: number) {
      element.playbackRate = rate;
    },
    play: () => element.play(),
    pause: () => element.pause(),
  };
}
