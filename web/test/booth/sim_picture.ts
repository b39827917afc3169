import type { FollowedPicture } from "../../src/audio/picture_follower";

// A picture element in simulated time: seeks take 60 ms unless told, playback runs at its rate times
// its own clock's drift, frames come every 40 ms.
export class SimPicture implements FollowedPicture {
  media = 0;
  readonly duration = 600;
  paused = true;
  seeking = false;
  private rate = 1;
  private stalledUntil = 0;
  readonly hasMetadata = true;
  seekDone = 0;
  onSeeked = () => {};
  rateChanges = 0;
  private seeks = 0;
  // A rate change stalls the picture, as the media pipeline's flushing seek does: the stalls
  // (ms) are taken in turn. The seeks take the given times (ms), the last one from then on.
  constructor(private readonly now: () => number, readonly drift = 0, readonly stalls: number[] = [0], readonly seekTimes: number[] = [60]) {}
  get playbackRate() {
    return this.rate;
  }
  set playbackRate(rate: number) {
    if (rate !== this.rate) this.stalledUntil = this.now() + this.stalls[this.rateChanges++ % this.stalls.length];
    this.rate = rate;
  }
  get currentTime() {
    return this.media;
  }
  set currentTime(t: number) {
    this.media = t;
    this.seeking = true;
    this.seekDone = this.now() + this.seekTimes[Math.min(this.seeks++, this.seekTimes.length - 1)];
  }
  play() {
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  // The media pipeline stands for `ms` while playing on: no frame is presented meanwhile.
  stall(ms: number) {
    this.stalledUntil = this.now() + ms;
  }
  stands() {
    return this.now() < this.stalledUntil;
  }
  advance(ms: number) {
    if (this.seeking && this.now() >= this.seekDone) {
      this.seeking = false;
      this.onSeeked();
    }
    if (!this.paused && !this.seeking && this.now() >= this.stalledUntil) this.media += (ms / 1000) * this.rate * (1 + this.drift);
  }
}
