import { describe, expect, it } from "vitest";
import { NativeOutput } from "../../src/audio/native_output";
import { NativePlayer } from "../../src/audio/native_player";
import { OutputPlayer } from "../../src/audio/output_player";
import { PictureClock } from "../../src/audio/picture_clock";
import { Follower } from "../../src/audio/picture_follower";
import { FakeClock, FakeVideo, settle } from "./fakes";
import { FakeOutput, tapMessage } from "./output_fake";

function rig() {
  const clock = new FakeClock();
  const host = new FakeOutput(clock);
  const output = new NativeOutput(host);
  const video = new FakeVideo();
  const pictureClock = new PictureClock(video, clock, () => false);
  const ticks = new Set<() => void>();
  const followed = {
    get currentTime() {
      return video.currentTime;
    },
    set currentTime(t: number) {
      video.currentTime = t;
    },
    duration: 60,
    get paused() {
      return video.paused;
    },
    seeking: false,
    hasMetadata: true,
    get playbackRate() {
      return video.playbackRate;
    },
    set playbackRate(rate: number) {
      video.playbackRate = rate;
    },
    play: () => video.play(),
    pause: () => video.pause(),
  };
  const player = new NativePlayer({
    output,
    player: new OutputPlayer({ output, timers: clock, silenced: () => "" }),
    clock: pictureClock,
    element: video as unknown as HTMLVideoElement,
    follower: () => new Follower(followed, output),
    now: () => clock.now(),
    everyFrame: (run) => (ticks.add(run), () => ticks.delete(run)),
  });
  const frame = async (ms = 16) => {
    await clock.advance(ms);
    for (const run of [...ticks]) run();
  };
  return { clock, host, output, video, pictureClock, player, ticks, frame };
}

describe("playback on the native output", () => {
  it("puts the picture clock on the output's and lets the follower start the picture where the sound is", async () => {
    const r = rig();
    await r.player.play({ id: "p1", from: 12 });
    await settle();
    expect(r.video.muted).toBe(true);
    const heardAt = r.host.current()!.host - r.host.hostAhead;
    // Film 12 s is heard when the output said, and the picture clock says so too.
    expect(r.pictureClock.offset()).toBeCloseTo(heardAt - 12000, 6);
    expect(r.pictureClock.filmAt(heardAt + 500)).toBeCloseTo(12.5, 9);
    await r.frame();
    expect(r.video.paused).toBe(false);
    // Aimed the follower's lead (50 ms) ahead of the film heard at that display frame.
    expect(r.video.seeks.at(-1)).toBeCloseTo(r.output.filmAt(r.clock.now() + 50)!, 6);
  });

  it("plays the film's bed where the picture's own sound is hushed for it", async () => {
    const r = rig();
    const bed = { at: 0, dur: 30, level: 1, load: async () => new AudioBuffer({ length: 1, sampleRate: 48000 }), sound: async () => ({ bed: true as const }) };
    await r.player.play({ id: "p1", from: 2, clips: [bed], mute: true });
    await settle();
    const { request } = r.host.current()!;
    expect([r.video.muted, request.mute, request.clips.map((clip) => "bed" in clip)]).toEqual([true, false, [true]]);
  });

  it("counts a standing picture as stalled without freezing the film time, which the sound keeps", async () => {
    const r = rig();
    await r.player.play({ id: "p1", from: 0 });
    await settle();
    // Film 0 is heard 60 ms after the answer: the follower starts the picture then.
    await r.frame(100);
    expect(r.video.paused).toBe(false);
    r.video.present(0.1, r.clock.now() + 16);
    await r.frame(200);
    expect(r.pictureClock.stalled()).toBe(false);
    await r.frame(100);
    expect(r.pictureClock.stalled()).toBe(true);
    const now = r.clock.now();
    expect(r.pictureClock.filmAt(now)).toBeCloseTo(r.output.filmAt(now)!, 9);
  });

  it("stops the sound, the steering and the picture, and hands the clock back to the frames", async () => {
    const r = rig();
    await r.player.play({ id: "p1", from: 3 });
    await settle();
    await r.frame(100);
    const token = r.host.current()!.token;
    // The picture clock's frame watch and the follower's.
    expect([r.ticks.size, r.video.frameWatchers(), r.video.paused]).toEqual([1, 2, false]);
    r.player.stop();
    expect(r.host.stops).toContain(token);
    // Nothing waits for a frame of the paused picture: a waiting callback keeps the web view drawing.
    expect([r.ticks.size, r.video.frameWatchers(), r.video.paused]).toEqual([0, 0, true]);
    expect(r.pictureClock.offset()).toBeNull();
  });

  it("leaves the picture at its own rate when it stops, whatever the follower steered it to", async () => {
    const r = rig();
    await r.player.play({ id: "p1", from: 3 });
    await settle();
    await r.frame(100);
    r.video.playbackRate = 1.06; // the follower's correction under way
    r.player.stop();
    expect(r.video.playbackRate).toBe(1);
  });

  it("without steering keeps the film clock on the output, sends the beeps and leaves the picture alone", async () => {
    const r = rig();
    const beep = { at: 8.125, frequency: 1000, duration: 0.07, level: 0.2 };
    await r.player.play({ id: "p1", from: 6, beeps: [beep], steer: false });
    await settle();
    await r.frame(100);
    expect(r.host.current()!.request.beeps).toEqual([beep]);
    expect([r.video.paused, r.video.muted, r.video.seeks.length]).toEqual([true, false, 0]);
    expect(r.pictureClock.offset()).toBeCloseTo(r.output.offset()!, 9);
    r.player.stop();
    expect(r.pictureClock.offset()).toBeNull();
  });

  it("ends its steering when the play fails on its way in", async () => {
    const r = rig();
    r.host.play = async () => {
      throw new Error("the output went away");
    };
    await expect(r.player.play({ id: "p1", from: 0 })).rejects.toThrow("the output went away");
    expect(r.ticks.size).toBe(0);
  });

  it("passes only frames not yet tapped to the output meter when a stretch comes again", async () => {
    const r = rig();
    await r.output.ensureOpen();
    const fed: [number, number[]][] = [];
    r.output.onTap = (block) => fed.push([block.f0, [...block.left]]);
    r.host.message(tapMessage(r.host.epoch, 48000, 100, [1, 2, 3], [1, 2, 3]));
    r.host.message(tapMessage(r.host.epoch, 48000, 102, [30, 40, 50], [30, 40, 50]));
    r.host.message(tapMessage(r.host.epoch, 48000, 101, [20, 30], [20, 30]));
    r.host.message(tapMessage(r.host.epoch + 1, 48000, 200, [9], [9]));
    expect(fed).toEqual([[100, [1, 2, 3]], [103, [40, 50]]]);
  });
});
