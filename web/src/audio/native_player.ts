// Playback through the native output with the picture following its film clock: the sound
// plays on the output's frames, the picture clock takes its offset from the output, and the
// follower steers the picture's rate (a seek when far off) every display frame and every
// presented frame. The picture's own sound is off: the output plays the film's bed.
import type { PlayOptions } from "./clip_player";
import type { NativeOutput, OutputBeep, OutputGroups } from "./native_output";
import type { OutputPlayer } from "./output_player";
import type { PictureClock } from "./picture_clock";
import type { Follower } from "./picture_follower";

export interface FollowedElement {
  muted: boolean;
  playbackRate: number;
  readonly paused: boolean;
  pause(): void;
  requestVideoFrameCallback(callback: (now: number, frame: { mediaTime: number; expectedDisplayTime?: number }) => void): number;
  cancelVideoFrameCallback(handle: number): void;
  addEventListener(type: "seeked", listener: () => void): void;
  removeEventListener(type: "seeked", listener: () => void): void;
}

export interface NativePlayerParts {
  output: NativeOutput;
  player: OutputPlayer;
  clock: PictureClock;
  element: FollowedElement;
  // A new follower for each play, so that one play's lead and errors do not steer the next.
  follower: () => Follower;
  now: () => number;
  // Calls `run` every display frame until the answered function is called.
  everyFrame(run: () => void): () => void;
}

// A play's options: beeps in film time beside the clips; `steer` false keeps the film clock
// on the output but leaves the picture alone (a pass without its picture).
export interface NativePlayOptions extends PlayOptions {
  beeps?: OutputBeep[];
  steer?: boolean;
  groups?: OutputGroups;
}

export class NativePlayer {
  private ending: (() => void) | null = null;
  private following = false;

  constructor(private readonly parts: NativePlayerParts) {}

  async play(options: NativePlayOptions): Promise<void> {
    this.stop();
    const { output, player, clock, element } = this.parts;
    if (!options.voicesOnly) {
      clock.reset();
      clock.follow(output);
      this.following = true;
      if (options.steer !== false) {
        element.muted = true;
        this.steer();
      }
    }
    try {
      // `mute` hushes the picture's own sound, as it always is here, for the bed clips that
      // stand in for it: the output plays the bed among them.
      await player.play({ ...options, id: options.id ?? null, beeps: options.beeps ?? [], mute: false });
    } catch (failure) {
      this.stop();
      throw failure;
    }
  }

  setGroups(groups: OutputGroups): void {
    this.parts.player.setGroups(groups);
  }

  stop(): void {
    const { player, clock, element } = this.parts;
    player.stop();
    if (this.following) {
      this.following = false;
      clock.follow(null);
    }
    if (this.ending) {
      this.ending();
      this.ending = null;
      if (!element.paused) element.pause();
      // The rate the follower steered by is this play's: a play after it (the page's own,
      // which does not steer) would run the picture off its sound at it.
      element.playbackRate = 1;
    }
  }

  private steer(): void {
    const { element, now, everyFrame } = this.parts;
    const follower = this.parts.follower();
    let handle = 0;
    const onFrame = (_: number, frame: { mediaTime: number; expectedDisplayTime?: number }) => {
      follower.onFrame(frame.mediaTime, frame.expectedDisplayTime ?? null, now());
      handle = element.requestVideoFrameCallback(onFrame);
    };
    handle = element.requestVideoFrameCallback(onFrame);
    const seeked = () => follower.seeked();
    element.addEventListener("seeked", seeked);
    const endTicks = everyFrame(() => follower.tick(now()));
    this.ending = () => {
      endTicks();
      element.cancelVideoFrameCallback(handle);
      element.removeEventListener("seeked", seeked);
    };
  }
}
