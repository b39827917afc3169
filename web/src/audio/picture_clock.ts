// The picture clock: the offset between the performance clock and the film's media time,
// taken from the frames the picture element really presents (the median of the last 16),
// or from its current time while the page is hidden and frames are not presented.
import type { Clock } from "./clock";
import { cancelled, engineFailure } from "./failures";
import { watchPlayingFrames, whilePlaying, type PlayingElement } from "./playing_frames";

// What the clock reads of the picture element.
export interface FramedElement extends PlayingElement {
  readonly ended: boolean;
  readonly seeking: boolean;
  readonly readyState: number;
  readonly currentTime: number;
  readonly error: MediaError | null;
  addEventListener(type: "play" | "pause" | "ended" | "playing", listener: () => void): void;
}

const maxSamples = 16;
const frameGapMs = 250;
const hiddenGapMs = 300;
const coarseEveryMs = 40;
const haveFutureData = 3;

export class PictureClock {
  private off: number | null = null;
  private samples: number[] = [];
  private virtual: number | null = null;
  private lastFrame = 0;
  private lastFilm = 0;
  private since = 0;
  coarse = false;
  // While set, the clock is this one's (the native output's): the picture follows it.
  private leader: { offset(): number | null } | null = null;
  private readonly waiters = new Set<() => void>();

  constructor(
    private readonly element: FramedElement,
    private readonly clock: Clock,
    private readonly hidden: () => boolean,
  ) {
    watchPlayingFrames(element, (_, frame) => this.presented(frame));
    element.addEventListener("playing", () => (this.since = clock.now()));
    // The hidden page's ticks, too, only while the picture plays: an idle page wakes for nothing.
    whilePlaying(element, () => {
      const ticks = clock.setInterval(() => this.followHidden(), coarseEveryMs);
      return () => clock.clearInterval(ticks);
    });
  }

  private plays(): boolean {
    return !this.element.paused && !this.element.ended;
  }

  private presented(frame: { mediaTime: number; expectedDisplayTime?: number }): void {
    if (!this.plays() || frame.expectedDisplayTime === undefined) return;
    const now = this.clock.now();
    if (this.coarse || now - this.lastFrame > frameGapMs) {
      this.samples = [];
      this.coarse = false;
    }
    this.lastFrame = now;
    this.lastFilm = frame.mediaTime;
    this.add(frame.expectedDisplayTime - frame.mediaTime * 1000);
  }

  // A hidden page presents no frames: keep the clock going from the element's current time.
  // Once coarse, every tick adds a sample, so that the gaps between them never look like a
  // stall (which would silence the voices and start them again).
  private followHidden(): void {
    const element = this.element;
    const now = this.clock.now();
    if (!this.plays() || element.seeking || element.readyState < haveFutureData || !this.hidden()) return;
    if (!this.coarse && now - Math.max(this.lastFrame, this.since) < hiddenGapMs) return;
    if (!this.coarse) {
      this.samples = [];
      this.coarse = true;
    }
    this.lastFrame = now;
    this.lastFilm = element.currentTime;
    this.add(now - element.currentTime * 1000);
  }

  private add(sample: number): void {
    this.samples.push(sample);
    if (this.samples.length > maxSamples) this.samples.shift();
    const sorted = [...this.samples].sort((a, b) => a - b);
    this.off = sorted[Math.floor(sorted.length / 2)];
    this.virtual = null;
    for (const wake of [...this.waiters]) wake();
  }

  reset(): void {
    this.off = null;
    this.samples = [];
    this.virtual = null;
    this.coarse = false;
    this.since = this.clock.now();
    this.lastFrame = 0;
  }

  setVirtual(offset: number): void {
    this.virtual = offset;
  }

  // Takes the offset from `leader` (none: from the frames again). The sound is then the
  // clock, so a standing picture freezes no film time; it still counts as stalled.
  follow(leader: { offset(): number | null } | null): void {
    this.leader = leader;
  }

  stalled(): boolean {
    return this.stalledFor() > 0;
  }

  stalledFor(): number {
    const standing = this.clock.now() - Math.max(this.lastFrame, this.since);
    const stood = this.plays() && standing > frameGapMs ? standing : 0;
    if (this.leader) return this.leader.offset() !== null ? stood : 0;
    if (this.off === null || this.virtual !== null) return 0;
    if (this.element.error) return Math.max(stood, frameGapMs + 1);
    return stood;
  }

  offset(): number | null {
    if (this.leader) return this.leader.offset();
    return this.off ?? this.virtual;
  }

  // The film time (s) shown at a performance time; frozen at the last frame while stalled.
  filmAt(p = this.clock.now()): number | null {
    const offset = this.offset();
    if (offset === null) return null;
    if (!this.leader && this.stalled()) return this.lastFilm;
    return (p - offset) / 1000;
  }

  perfAt(t: number): number | null {
    const offset = this.offset();
    return offset === null ? null : t * 1000 + offset;
  }

  // Resolves at the next sample; fails when the signal aborts or no frame comes in time.
  nextFrame(signal?: AbortSignal, timeoutMs = 2000): Promise<void> {
    return new Promise((resolve, reject) => {
      if (signal?.aborted) {
        reject(cancelled());
        return;
      }
      const finish = (settle: () => void) => {
        this.waiters.delete(wake);
        this.clock.clearTimeout(timer);
        signal?.removeEventListener("abort", abort);
        settle();
      };
      const wake = () => finish(resolve);
      const abort = () => finish(() => reject(cancelled()));
      const timer = this.clock.setTimeout(() => finish(() => reject(engineFailure("pictureStalled"))), timeoutMs);
      this.waiters.add(wake);
      signal?.addEventListener("abort", abort);
    });
  }
}
