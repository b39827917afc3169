import { describe, expect, it } from "vitest";
import { AppError } from "../../src/bridge/errors";
import { PictureClock } from "../../src/audio/picture_clock";
import { FakeClock, FakeVideo } from "./fakes";
import { random } from "./signals";

function playingClock() {
  const clock = new FakeClock();
  const video = new FakeVideo();
  const page = { hidden: false };
  const picture = new PictureClock(video, clock, () => page.hidden);
  void video.play();
  return { clock, video, page, picture };
}

// Presents frames of a 25 fps film from `from` (s) for `count` frames: frame k is shown at
// base + its media time, and its callback runs up to 30 ms later.
async function presentFrames(
  parts: ReturnType<typeof playingClock>,
  from: number,
  count: number,
  base: number,
  next = random(5),
  seen: (number | null)[] = [],
): Promise<(number | null)[]> {
  const { clock, video, picture } = parts;
  for (let k = 0; k < count; k++) {
    const media = from + k * 0.04;
    const shown = base + media * 1000;
    const late = 30 * next();
    await clock.advance(shown + late - clock.now());
    video.present(media, shown + (next() - 0.5) * 0.6);
    seen.push(picture.offset());
  }
  return seen;
}

describe("picture clock", () => {
  it("holds a steady offset to 1 ms through callback jitter and an odd late frame", async () => {
    const parts = playingClock();
    const base = 2000;
    const seen = await presentFrames(parts, 0, 40, base);
    // One frame reports a display time 20 ms off; the median ignores it.
    await parts.clock.advance(40);
    parts.video.present(1.6, base + 1600 + 20);
    seen.push(parts.picture.offset());
    await presentFrames(parts, 1.64, 40, base, random(6), seen);
    for (const offset of seen.slice(1)) expect(Math.abs(offset! - base)).toBeLessThanOrEqual(1);
    expect(parts.picture.filmAt(base + 2500)).toBeCloseTo(2.5, 2);
    expect(parts.picture.perfAt(2.5)).toBeCloseTo(base + 2500, 0);
    expect(parts.picture.stalled()).toBe(false);
  });

  it("starts its samples again after a gap of more than 250 ms between frames", async () => {
    const parts = playingClock();
    await presentFrames(parts, 0, 20, 2000);
    // 200 ms without frames: the samples stay, so one new offset does not move the median.
    await parts.clock.advance(200);
    parts.video.present(1.0, parts.clock.now() - 1000);
    expect(Math.abs(parts.picture.offset()! - 2000)).toBeLessThanOrEqual(1);
    await presentFrames(parts, 1.04, 5, 2000);
    // 300 ms without frames, then the film continues 60 ms later than before.
    await parts.clock.advance(300);
    const shown = parts.clock.now();
    parts.video.present(1.5, shown);
    expect(parts.picture.offset()).toBe(shown - 1500);
  });

  it("is stalled when frames stop while playing or the element fails, with the film time frozen", async () => {
    const parts = playingClock();
    const { clock, video, picture } = parts;
    expect(picture.stalled()).toBe(false);
    await presentFrames(parts, 0, 10, 2000);
    const last = clock.now();
    await clock.advance(250 - (clock.now() - last));
    expect(picture.stalled()).toBe(false);
    await clock.advance(1);
    expect(picture.stalled()).toBe(true);
    expect(picture.filmAt()).toBeCloseTo(0.36, 9);
    await clock.advance(500);
    expect(picture.filmAt()).toBeCloseTo(0.36, 9);
    // A paused element is not stalled; one in error is, at once.
    video.pause();
    expect(picture.stalled()).toBe(false);
    video.error = { code: 3 } as MediaError;
    expect(picture.stalled()).toBe(true);
    // A virtual offset is never stalled.
    picture.setVirtual(5000);
    expect(picture.stalled()).toBe(false);
    expect(picture.offset()).toBeCloseTo(2000, -1);
  });

  it("counts the 250 ms from the later of the last frame and the last start", async () => {
    const parts = playingClock();
    await presentFrames(parts, 0, 10, 2000);
    parts.video.pause();
    await parts.clock.advance(1000);
    void parts.video.play();
    await parts.clock.advance(200);
    expect(parts.picture.stalled()).toBe(false);
    await parts.clock.advance(60);
    expect(parts.picture.stalled()).toBe(true);
  });

  it("follows the element's current time while the page is hidden and frames again when they return", async () => {
    const parts = playingClock();
    const { clock, video, page, picture } = parts;
    await presentFrames(parts, 0, 10, 2000);
    page.hidden = true;
    const hiddenFrom = clock.now();
    video.follow = () => (clock.now() - 2000) / 1000;
    const states: [boolean, boolean][] = [];
    for (let k = 0; k < 40; k++) {
      await clock.advance(20);
      states.push([picture.coarse, picture.stalled()]);
    }
    // Coarse at the first 40 ms tick 300 ms after the last frame (stalled only before that),
    // and never stalled again.
    const coarseFrom = (states.findIndex(([coarse]) => coarse) + 1) * 20;
    expect(coarseFrom).toBeGreaterThanOrEqual(300);
    expect(coarseFrom).toBeLessThanOrEqual(340);
    expect(states.slice(coarseFrom / 20 - 1).every(([coarse, stalled]) => coarse && !stalled)).toBe(true);
    expect(clock.now() - hiddenFrom).toBe(800);
    expect(picture.offset()).toBeCloseTo(2000, 6);
    // Shown again: the first frame drops the coarse samples.
    page.hidden = false;
    await clock.advance(40);
    video.present(video.currentTime, clock.now() + 7);
    expect(picture.coarse).toBe(false);
    expect(picture.offset()).toBeCloseTo(2007, 6);
  });

  it("waits for frames only while the element plays and the frame has a display time", async () => {
    const parts = playingClock();
    parts.video.pause();
    parts.video.present(0.5, 3000);
    expect(parts.picture.offset()).toBeNull();
    void parts.video.play();
    (parts.video as unknown as { present: (m: number, e?: number) => void }).present(0.5, undefined);
    expect(parts.picture.offset()).toBeNull();
    expect(parts.picture.filmAt()).toBeNull();
    expect(parts.picture.perfAt(1)).toBeNull();
  });

  it("leaves nothing waiting on a paused picture, and a play watches its frames and ticks again", async () => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    new PictureClock(video, clock, () => false);
    const waiting = () => [video.frameWatchers(), clock.pending()];
    expect(waiting()).toEqual([0, 0]);
    await video.play();
    expect(waiting()).toEqual([1, 1]);
    video.present(0.04, clock.now());
    expect(waiting()).toEqual([1, 1]);
    video.pause();
    expect(waiting()).toEqual([0, 0]);
    await video.play();
    video.paused = true;
    video.ended = true;
    video.fire("ended");
    expect(waiting()).toEqual([0, 0]);
    video.ended = false;
    await video.play();
    expect(waiting()).toEqual([1, 1]);
  });

  it("resets, takes a virtual offset, and drops it at the next real frame", async () => {
    const parts = playingClock();
    await presentFrames(parts, 0, 5, 2000);
    parts.picture.reset();
    expect(parts.picture.offset()).toBeNull();
    parts.picture.setVirtual(777);
    expect(parts.picture.offset()).toBe(777);
    expect(parts.picture.filmAt(1777)).toBe(1);
    await parts.clock.advance(40);
    parts.video.present(3, 9000);
    expect(parts.picture.offset()).toBe(6000);
  });
});

describe("next frame", () => {
  it("resolves at the next frame", async () => {
    const parts = playingClock();
    let done = false;
    void parts.picture.nextFrame().then(() => (done = true));
    await parts.clock.advance(100);
    expect(done).toBe(false);
    parts.video.present(0.1, parts.clock.now());
    await parts.clock.advance(0);
    expect(done).toBe(true);
  });

  it.each([
    ["an abort", async (parts: ReturnType<typeof playingClock>, controller: AbortController) => {
      await parts.clock.advance(500);
      controller.abort();
    }, "cancelled"],
    ["2 s without a frame", async (parts: ReturnType<typeof playingClock>) => {
      await parts.clock.advance(1999);
      parts.video.pause();
      await parts.clock.advance(1);
    }, "the picture isn't playing"],
  ])("fails on %s", async (_, act, expected) => {
    const parts = playingClock();
    const controller = new AbortController();
    const outcome = parts.picture.nextFrame(controller.signal).then(
      () => "resolved",
      (failure) => (failure instanceof AppError ? failure.code : failure.message),
    );
    await act(parts, controller);
    expect(await outcome).toBe(expected);
    // A frame afterwards wakes nothing that was left behind.
    parts.video.present(1, parts.clock.now());
  });

  it("fails at once on a signal already aborted", async () => {
    const parts = playingClock();
    const controller = new AbortController();
    controller.abort();
    await expect(parts.picture.nextFrame(controller.signal)).rejects.toMatchObject({ code: "cancelled" });
  });
});
