import { describe, expect, it } from "vitest";
import { AudioOutput } from "../../src/audio/audio_output";
import { ClipPlayer, type Clip, type PlayOptions } from "../../src/audio/clip_player";
import { FilmSound } from "../../src/audio/film_sound";
import { PictureClock } from "../../src/audio/picture_clock";
import { FakeBuffer, fakeHost, FakeSource, FakeVideo, type FakeGain } from "./fakes";

// Context time runs with the clock (0 at clock 1000 ms); what is scheduled is heard 50 ms later.
// How long after its scheduling the output's timestamps say a sample is heard.
const output = { heardAfterMs: 50 };

async function rig() {
  const { host, clock, context } = fakeHost();
  Object.defineProperty(context, "currentTime", { get: () => (clock.now() - 1000) / 1000 });
  // The stamp tells what is being heard now: the sample scheduled 50 ms ago.
  Object.defineProperty(context, "stamp", {
    get: () => ({ contextTime: context.currentTime - output.heardAfterMs / 1000, performanceTime: clock.now() }),
  });
  const audio = new AudioOutput(host);
  const video = new FakeVideo();
  const picture = new PictureClock(video, clock, () => false);
  const film = new FilmSound(audio, video as unknown as HTMLMediaElement);
  const seeks: number[] = [];
  const player = new ClipPlayer({
    audio,
    picture: video,
    clock: picture,
    film,
    timers: clock,
    seek: async (t) => {
      seeks.push(t);
      video.currentTime = t;
    },
  });
  // The film time on screen, and the offset between the clocks (performance - media, ms).
  const screen = { film: 0, shift: 0 };
  // Presents one frame 40 ms after the last, shown `shift` ms later than the clock says.
  const frame = async () => {
    await clock.advance(40);
    screen.film += 0.04;
    video.present(screen.film, clock.now() + screen.shift);
  };
  const frames = async (count: number) => {
    for (let k = 0; k < count; k++) await frame();
  };
  // Starts playing from `from` and presents the three frames the start waits for.
  const start = async (options: PlayOptions) => {
    screen.film = options.from - 0.04;
    const playing = player.play(options);
    await clock.advance(0);
    await frames(3);
    await playing;
  };
  return { clock, context, audio, video, picture, film, player, seeks, frames, start, screen };
}

const clip = (at: number, seconds: number, extra: Partial<Clip> = {}, channels = 2): Clip => ({
  at,
  dur: seconds,
  load: async () => new FakeBuffer(channels, seconds * 48000) as unknown as AudioBuffer,
  ...extra,
});

const gainOf = (source: FakeSource) => source.connections[0].node as FakeGain;

describe("clip player", () => {
  it("starts a clip that began in the past at once, from the right place in its buffer", async () => {
    const r = await rig();
    await r.start({ from: 10, clips: [clip(8, 5)] });
    expect(r.seeks).toEqual([10]);
    const [source] = r.context.sources;
    const now = r.context.currentTime;
    expect(source.started!.when).toBeCloseTo(now + 0.04, 9);
    // Heard 40 + 50 ms from now, when the screen shows 10.08 + 0.09 s: 2.17 s into the clip.
    expect(source.started!.offset).toBeCloseTo(2.17, 9);
  });

  it("starts clips on whole sample frames of the context and of the buffer", async () => {
    const r = await rig();
    // Frames shown 0.3 ms off the clock's millisecond grid, a clip to come and one begun.
    r.screen.shift = 0.3;
    const begun = { ...clip(8.00001, 5), load: async () => new FakeBuffer(1, 5 * 44100, 44100) as unknown as AudioBuffer };
    await r.start({ from: 10, clips: [clip(10.50002, 1), begun] });
    await r.frames(1);
    const onFrames = (seconds: number, rate: number) => Math.abs(seconds * rate - Math.round(seconds * rate));
    expect(r.context.sources).toHaveLength(2);
    for (const source of r.context.sources) expect(onFrames(source.started!.when, 48000)).toBeLessThan(1e-6);
    const started = r.context.sources.find((source) => source.started!.offset > 0)!;
    expect(onFrames(started.started!.offset, 44100)).toBeLessThan(1e-6);
  });

  it("starts on the frames the picture shows when the web view never settles its play", async () => {
    const r = await rig();
    r.video.play = () => {
      r.video.paused = false;
      r.video.fire("play");
      return new Promise<void>(() => {});
    };
    await r.start({ from: 10, clips: [clip(8, 5)] });
    expect(r.context.sources.length).toBe(1);
  });

  it("places a clip still to come on the picture clock and skips clips that are over", async () => {
    const r = await rig();
    await r.start({ from: 10, clips: [clip(2, 3), clip(8, 5, { dur: 5, load: async () => new FakeBuffer(2, 48000) as unknown as AudioBuffer }), clip(10.5, 1)] });
    expect(r.context.sources).toHaveLength(1);
    const [source] = r.context.sources;
    // 10.5 s is on screen 420 ms after the third frame (10.08 s), so it is started 50 ms earlier.
    expect(source.started!.when).toBeCloseTo(r.context.currentTime + 0.37, 9);
    expect(source.started!.offset).toBe(0);
  });

  it.each([
    ["gainDb", { gainDb: -6 }, 2, 10 ** (-6 / 20)],
    ["a level in place of gainDb", { gainDb: -6, level: 0.5 }, 2, 0.5],
    ["a mono clip, 3.01 dB down", {}, 1, Math.SQRT1_2],
  ])("plays at %s", async (_, extra, channels, level) => {
    const r = await rig();
    await r.start({ from: 0, clips: [clip(0.5, 1, extra, channels)], voiceDb: -10 });
    const gain = gainOf(r.context.sources[0]);
    expect(gain.gain.value).toBeCloseTo(level, 12);
    const bus = gain.connections[0].node as FakeGain;
    expect(bus.gain.value).toBeCloseTo(10 ** (-10 / 20), 12);
    expect(bus.feeds(r.audio.outputBus())).toBe(true);
  });

  it("sends a clip with a chain through it, given the start and the skip", async () => {
    const r = await rig();
    const chained: [number, number][] = [];
    const input = r.context.createGain();
    await r.start({
      from: 1,
      clips: [clip(0.5, 2, { chain: (_, start, skip) => (chained.push([start, skip]), input as unknown as AudioNode) })],
    });
    expect(gainOf(r.context.sources[0]).feeds(input)).toBe(true);
    expect(chained[0][0]).toBeCloseTo(r.context.sources[0].started!.when, 12);
    expect(chained[0][1]).toBeCloseTo(r.context.sources[0].started!.offset, 12);
  });

  it("sets the picture's volume and mute and hushes the film sound while it plays", async () => {
    const r = await rig();
    await r.start({ from: 3, volume: 1.7, mute: true });
    expect([r.video.volume, r.video.muted, r.film.hush, r.video.paused]).toEqual([1, true, true, false]);
    r.player.stop();
    expect([r.video.paused, r.film.hush]).toEqual([true, false]);
  });

  it("loads clips up to 10 s ahead of the picture", async () => {
    const r = await rig();
    const loads: number[] = [];
    const watched = (at: number) => clip(at, 1, { load: async () => (loads.push(at), new FakeBuffer(2, 48000) as unknown as AudioBuffer) });
    await r.start({ from: 0, clips: [watched(9.9), watched(10.3), watched(20)] });
    expect(loads).toEqual([9.9]);
    await r.frames(10);
    expect(loads).toEqual([9.9, 10.3]);
    expect(r.context.sources).toHaveLength(2);
  });

  it("crossfades a playing voice when the offset moves 50 ms and leaves it for 30 ms", async () => {
    const r = await rig();
    await r.start({ from: 0, clips: [clip(0, 20), clip(5, 1)] });
    await r.frames(20);
    const [playing, waiting] = r.context.sources;
    const placedBy = r.picture.offset();
    expect(r.player.playingOffset()).toBeCloseTo(placedBy!, 1);
    // Nine frames 30 ms later move the median by 30 ms.
    r.screen.shift = 30;
    await r.frames(12);
    expect(r.context.sources).toHaveLength(3);
    // what is heard now still plays by the offset it was placed with
    expect(r.player.playingOffset()).toBeCloseTo(placedBy!, 1);
    expect(playing.stoppedAt).toBeNull();
    expect(waiting.stoppedAt).toBeLessThanOrEqual(r.context.currentTime);
    const rescheduled = r.context.sources[2];
    expect(rescheduled.started!.when - waiting.started!.when).toBeCloseTo(0.03, 9);
    expect(gainOf(rescheduled).gain.events).toEqual([]);
    // 20 ms more makes 50 ms for the playing voice: a new source fades in over 10 ms while the old one fades out.
    r.screen.shift = 50;
    await r.frames(12);
    const moved = r.context.sources.slice(3);
    expect(moved).toHaveLength(2);
    const fadeIn = moved.find((source) => source.buffer === playing.buffer)!;
    const start = fadeIn.started!.when;
    const level = gainOf(playing).gain.value;
    expect(gainOf(fadeIn).gain.events).toEqual([["set", 0, start], ["ramp", level, start + 0.01]]);
    expect(gainOf(playing).gain.events).toEqual([["set", level, start], ["ramp", 0, start + 0.01]]);
    expect(playing.stoppedAt).toBeCloseTo(start + 0.01, 12);
    // The new source plays from where the moved clock places the picture.
    expect(fadeIn.started!.offset).toBeCloseTo(r.picture.filmAt(r.audio.perfOfContext(start))!, 9);
    await r.frames(2);
    expect(r.player.playingOffset()).toBeCloseTo(placedBy! + 50, 1);
    r.player.stop();
    expect(r.player.playingOffset()).toBeNull();
  });

  it("gives the playing voice's offset by the output's timestamps of now, so that what it places meets the voice", async () => {
    const r = await rig();
    try {
      await r.start({ from: 0, clips: [clip(0, 30)] });
      await r.frames(10);
      const [voice] = r.context.sources;
      const placedBy = r.player.playingOffset()!;
      // The timestamps now say a sample is heard 30 ms later than they said: the voice stays
      // where the context plays it, and film time t of it is heard 30 ms later.
      output.heardAfterMs = 80;
      await r.frames(2);
      expect(r.context.sources).toEqual([voice]);
      expect(r.player.playingOffset()).toBeCloseTo(placedBy + 30, 1);
      const t = 2;
      const contextOfT = voice.started!.when + t - voice.started!.offset;
      expect(r.audio.contextOfPerf(r.player.playingOffset()! + t * 1000)).toBeCloseTo(contextOfT, 6);
    } finally {
      output.heardAfterMs = 50;
    }
  });

  it("falls silent while the picture stalls and resumes at the right place when frames return", async () => {
    const r = await rig();
    const ended: unknown[] = [];
    await r.start({ from: 0, clips: [clip(0, 30)], onEnd: () => ended.push(1) });
    await r.frames(10);
    const [first] = r.context.sources;
    await r.clock.advance(400);
    expect(r.picture.stalled()).toBe(true);
    expect(first.stoppedAt).not.toBeNull();
    expect(r.context.sources).toHaveLength(1);
    await r.clock.advance(1000);
    expect(r.context.sources).toHaveLength(1);
    // The picture comes back 1.4 s later, where it stopped.
    await r.frames(3);
    expect(r.context.sources).toHaveLength(2);
    const resumed = r.context.sources[1];
    expect(resumed.started!.offset).toBeCloseTo(r.picture.filmAt(r.audio.perfOfContext(resumed.started!.when))!, 9);
    expect(resumed.started!.offset).toBeGreaterThan(0.5);
    expect(resumed.started!.offset).toBeLessThan(0.8);
    expect(ended).toEqual([]);
  });

  it("ends at `until` and when the picture ends, calling onEnd once", async () => {
    const r = await rig();
    const ended: string[] = [];
    await r.start({ from: 0, until: 0.5, clips: [clip(0, 5)], onEnd: () => ended.push("until") });
    await r.frames(10);
    expect(ended).toEqual([]);
    await r.frames(5);
    expect(ended).toEqual(["until"]);
    expect(r.video.paused).toBe(true);
    expect(r.context.sources[0].stoppedAt).not.toBeNull();
    await r.start({ from: 0, onEnd: () => ended.push("ended") });
    r.video.ended = true;
    await r.clock.advance(100);
    expect(ended).toEqual(["until", "ended"]);
  });

  it("drops loads that arrive after the play was stopped or replaced", async () => {
    const r = await rig();
    let arrive: (buffer: AudioBuffer) => void = () => {};
    const slow = clip(12, 1, { load: () => new Promise((resolve) => (arrive = resolve)) });
    await r.start({ from: 0, clips: [clip(0, 1), slow] });
    await r.frames(3);
    r.player.stop();
    arrive(new FakeBuffer(2, 48000) as unknown as AudioBuffer);
    await r.clock.advance(200);
    expect(r.context.sources).toHaveLength(1);
    // A load still on its way when a new play starts is dropped as well.
    let late: (buffer: AudioBuffer) => void = () => {};
    const first = r.player.play({ from: 0, clips: [clip(0, 1, { load: () => new Promise((resolve) => (late = resolve)) })] });
    await r.clock.advance(0);
    await r.start({ from: 4, clips: [] });
    late(new FakeBuffer(2, 48000) as unknown as AudioBuffer);
    await first;
    await r.clock.advance(200);
    expect(r.context.sources).toHaveLength(1);
  });

  it("skips a clip whose load fails", async () => {
    const r = await rig();
    await r.start({ from: 0, clips: [clip(0.2, 1, { load: () => Promise.reject(new Error("gone")) }), clip(0.3, 1)] });
    expect(r.context.sources).toHaveLength(1);
  });

  it("refuses to play while the output is silenced", async () => {
    const r = await rig();
    r.audio.silenced = "Headphones disconnected";
    await expect(r.player.play({ from: 0 })).rejects.toThrow("Headphones disconnected");
  });

  it("plays voices only against a virtual offset without touching the picture", async () => {
    const r = await rig();
    r.picture.setVirtual(r.clock.now() - 2000);
    await r.player.play({ from: 2, clips: [clip(2.5, 1)], voicesOnly: true });
    expect([r.seeks, r.video.plays]).toEqual([[], 0]);
    expect(r.context.sources[0].started!.when).toBeCloseTo(r.context.currentTime + 0.45, 9);
    r.player.stop();
    expect(r.context.sources[0].stoppedAt).not.toBeNull();
  });

  it("sounds each voice once it decodes, a slow one from where the clock then is", async () => {
    const r = await rig();
    r.picture.setVirtual(r.clock.now() - 2000);
    let arrive: (buffer: AudioBuffer) => void = () => {};
    const slow = clip(2, 5, { load: () => new Promise((resolve) => (arrive = resolve)) });
    await r.player.play({ from: 2, clips: [slow, clip(2.5, 1)], voicesOnly: true });
    await r.clock.advance(0);
    expect(r.context.sources).toHaveLength(1);
    expect(r.context.sources[0].started!.when).toBeCloseTo(r.context.currentTime + 0.45, 9);
    await r.clock.advance(1000);
    arrive(new FakeBuffer(2, 5 * 48000) as unknown as AudioBuffer);
    await r.clock.advance(0);
    expect(r.context.sources).toHaveLength(2);
    // 1 s late, it starts after the scheduling lead, as far into its buffer as the film
    // will be when it is heard 50 ms after that.
    expect(r.context.sources[1].started!.when).toBeCloseTo(r.context.currentTime + 0.04, 9);
    expect(r.context.sources[1].started!.offset).toBeCloseTo(1.09, 4);
  });

  it("stops a play whose picture never shows a frame, and fails with the stall", async () => {
    const r = await rig();
    const playing = r.player.play({ from: 0, clips: [clip(0, 1)] });
    await r.clock.advance(0);
    await r.clock.advance(2000);
    await expect(playing).rejects.toThrow("the picture isn't playing");
    expect(r.video.paused).toBe(true);
    expect(r.context.sources).toHaveLength(0);
  });
});
