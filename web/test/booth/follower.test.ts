import { describe, expect, it } from "vitest";
import { boothPlacement, minimisedGeometry, type Monitor, type Rect } from "../../src/booth/booth_placement";
import { ClockEstimate, type BoothClock } from "../../src/booth/clock_estimate";
import { Follower } from "../../src/audio/picture_follower";
import { SimPicture } from "./sim_picture";
import { nearestStep, stepScale } from "../../src/booth/text_scale";

const trueDelta = 123_456.7; // main performance time − booth performance time, ms
const display = 16; // a frame shows this long after it is drawn

function simulate(options: { seconds: number; drift?: number; jumpAt?: number; jumpBy?: number; pingNoise?: number; stalls?: number[]; startLag?: number }) {
  let now = 1000;
  const picture = new SimPicture(() => now, options.drift ?? 0, options.stalls, [60 + (options.startLag ?? 0) * 1000, 60]);
  const estimate = new ClockEstimate();
  const clock: BoothClock = { off: trueDelta + 1000 - 10_000, held: 0, paused: false }; // film at 10 s now
  const follower = new Follower(picture, { filmAt: (t) => estimate.filmAt(clock, t), running: () => estimate.running(clock) });
  picture.onSeeked = () => follower.seeked();
  const trueFilm = (t: number) => (t + trueDelta - (clock.off ?? 0)) / 1000;
  const errors: { at: number; e: number }[] = [];
  let pings = 0;
  let nextPing = now;
  for (let step = 0; now < 1000 + options.seconds * 1000; step++) {
    now += 4;
    if (now >= nextPing) {
      // A round trip of 2–10 ms, split unevenly by up to pingNoise ms.
      const rtt = 2 + ((step * 7919) % 9);
      const skew = ((step * 104729) % 21) / 20 - 0.5;
      estimate.pong(now - rtt, now - rtt / 2 + trueDelta + skew * (options.pingNoise ?? 1), now);
      nextPing = now + ClockEstimate.nextPingAfter(++pings);
    }
    if (options.jumpAt !== undefined && Math.abs(now - 1000 - options.jumpAt * 1000) < 2) clock.off = (clock.off ?? 0) - (options.jumpBy ?? 0) * 1000;
    picture.advance(4);
    if (step % 4 === 0) follower.tick(now);
    if (step % 10 === 0 && !picture.paused && !picture.seeking) {
      follower.onFrame(picture.media, now + display, now);
      errors.push({ at: (now - 1000) / 1000, e: picture.media - trueFilm(now + display) });
    }
  }
  const absolute = (from: number, to: number) => errors.filter((x) => x.at >= from && x.at < to).map((x) => Math.abs(x.e)).sort((a, b) => a - b);
  const medianAbs = (from: number, to: number) => absolute(from, to)[Math.floor(absolute(from, to).length / 2)];
  const worstAbs = (from: number, to: number) => absolute(from, to).at(-1);
  return { follower, picture, medianAbs, worstAbs };
}

describe("the booth's picture follower", () => {
  it("locks on after opening: under 40 ms within 5 s, at most 2 seeks, the rate within ±8 %", () => {
    const { follower, medianAbs } = simulate({ seconds: 10 });
    expect(medianAbs(5, 10)).toBeLessThan(0.04);
    expect(follower.seeks).toBeLessThanOrEqual(2);
    expect(follower.rate).toBeGreaterThanOrEqual(0.92);
    expect(follower.rate).toBeLessThanOrEqual(1.08);
  });

  it("follows a seek of the main picture with one re-seek and locks on again", () => {
    const { follower, medianAbs } = simulate({ seconds: 20, jumpAt: 10, jumpBy: 5 });
    expect(medianAbs(13, 20)).toBeLessThan(0.04);
    expect(follower.seeks).toBeLessThanOrEqual(3);
  });

  it.each([
    { stalls: [0], also: "" },
    { stalls: [25], also: ", also when each rate change stalls the picture for 25 ms" },
  ])("steers out a picture clock running 0.5 % fast by its rate, not by seeks$also", ({ stalls }) => {
    const { follower, medianAbs } = simulate({ seconds: 60, drift: 0.005, stalls });
    expect(medianAbs(10, 60)).toBeLessThan(0.04);
    expect(follower.seeks).toBeLessThanOrEqual(2);
  });

  // Rate changes on a busy machine, as measured in the real window: 60 to 110 ms each.
  const busyStalls = [80, 95, 70, 90, 75];

  it("on a busy machine measures what a rate change costs and aims by it: locked on within 5 s with few changes", () => {
    const { follower, picture, medianAbs, worstAbs } = simulate({ seconds: 30, stalls: busyStalls, startLag: 0.12 });
    expect(worstAbs(5, 30)).toBeLessThan(0.04);
    expect(medianAbs(5, 30)).toBeLessThan(0.02);
    expect(follower.seeks).toBeLessThanOrEqual(2);
    expect(picture.rateChanges).toBeLessThanOrEqual(6);
    expect(follower.cost).toBeGreaterThan(0.04);
    expect(follower.cost).toBeLessThan(0.12);
  });

  it.each([
    ["at rate 1 a 20 ms error at 25 fps leaves the rate", 1, 0.02, 0, 1],
    ["a median error of +0.1 s slows to 0.92", 1, 0.1, 0, 0.92],
    ["at 0.97 a shrinking 12 ms error keeps the rate", 0.97, 0.012, 0, 0.97],
    ["at 0.97 a grown 40 ms error steers harder", 0.97, 0.04, 0, 0.94],
    ["at 0.97 a 30 ms lag turns the other way", 0.97, -0.03, 0, 1.045],
    ["at 1.075 a 45 ms lag keeps the rate rather than step by 0.007", 1.075, -0.045, 0, 1.075],
    ["at 0.97 a 9 ms error returns to 1", 0.97, 0.009, 0, 1],
    // Rate changes costing 60 ms each, as on a busy machine:
    ["costing 60 ms a change, at 1.08 a 30 ms lead keeps the rate: a return would leave 30 ms behind", 1.08, 0.03, 0.06, 1.08],
    ["costing 60 ms a change, at 1.08 a 55 ms lead returns to 1", 1.08, 0.055, 0.06, 1],
    ["costing 60 ms a change, at 0.95 a 65 ms lead returns to 1", 0.95, 0.065, 0.06, 1],
    ["costing 60 ms a change, at rate 1 a 28 ms error, under half the cost, leaves the rate", 1, 0.028, 0.06, 1],
    ["costing 60 ms a change, at rate 1 a 45 ms lag steers out the lag and both changes' costs", 1, -0.045, 0.06, 1.08],
    ["costing 60 ms a change, at rate 1 a 40 ms lead speeds up, since the change alone takes more", 1, 0.04, 0.06, 1.08],
    ["costing 60 ms a change, at rate 1 an error of twice the cost and a little changes by a step", 1, 0.125, 0.06, 0.99],
  ])("%s", (_, rate, error, cost, expected) => {
    let now = 0;
    const picture = new SimPicture(() => now);
    picture.paused = false;
    picture.playbackRate = rate;
    const follower = new Follower(picture, { filmAt: (t) => t / 1000, running: () => true });
    follower.cost = cost;
    // Three frames 40 ms apart, their error running at the picture's rate up to `error`.
    for (let k = -2; k <= 0; k++) {
      now += 40;
      follower.onFrame((now + display) / 1000 + error + (rate - 1) * 0.04 * k, now + display, now);
    }
    expect(picture.playbackRate).toBeCloseTo(expected, 9);
    expect(follower.seeks).toBe(0);
  });

  it("judges the rate again only once three frames were shown after a change", () => {
    let now = 0;
    const picture = new SimPicture(() => now);
    picture.paused = false;
    const follower = new Follower(picture, { filmAt: (t) => t / 1000, running: () => true });
    const show = (error: number) => follower.onFrame((now += 40) / 1000 + error, now, now);
    for (let k = 0; k < 3; k++) show(0.03);
    expect(picture.playbackRate).toBeCloseTo(0.955, 9);
    now += 300;
    show(-0.1);
    show(-0.1);
    expect(picture.playbackRate).toBeCloseTo(0.955, 9);
    show(-0.1);
    expect(picture.playbackRate).toBeCloseTo(1.08, 9);
  });

  it("re-seeks on a median error of +0.25 s, and the first error after a seek lowers the lead", () => {
    let now = 0;
    const picture = new SimPicture(() => now);
    picture.paused = false;
    const follower = new Follower(picture, { filmAt: (t) => t / 1000, running: () => true });
    // The first frame steers the rate (and empties the window); three more are enough to seek.
    for (let k = 0; k < 4; k++) follower.onFrame((now += 40) / 1000 + 0.25, now, now);
    expect(follower.seeks).toBe(1);
    now += 100;
    picture.seeking = false;
    follower.onFrame(now / 1000 + 0.03, now, now);
    expect(follower.lead).toBeCloseTo(0.02, 9);
  });

  it.each([
    // The film plays from 4.4 s on; the booth's picture stands at 5.14 s and seeks to 4.5 s.
    ["after the frame shown before the seek and the one at its target, the first played frame", [5.14, 4.5, 4.54], 240, 0.15],
    ["a first frame shown only once the picture played on past the target", [4.9], 540, 0.09],
  ])("takes the lead from the first frame the picture plays after a seek: %s", (_, frames, shown, lead) => {
    let now = 50;
    const picture = new SimPicture(() => now);
    picture.media = 5.14;
    const film = (t: number) => 4.4 + t / 1000;
    const follower = new Follower(picture, { filmAt: film, running: () => true });
    follower.tick(now);
    expect([follower.seeks, picture.media]).toEqual([1, 4.5]);
    now = 100;
    picture.seeking = false;
    for (const media of frames) follower.onFrame(media, shown, now);
    expect(follower.lead).toBeCloseTo(lead, 9);
    expect(follower.err).toBeCloseTo(frames.at(-1)! - film(shown), 9);
  });

  it.each([
    ["has begun", true],
    ["has failed", false],
  ])("plays a newly loaded picture once, and holds it again only after the play %s", async (_, begins) => {
    const picture = new SimPicture(() => 0);
    let settle = () => {};
    picture.play = () => {
      picture.paused = false;
      return new Promise<void>((resolve, reject) => (settle = begins ? resolve : () => reject(new Error("no play"))));
    };
    const clock: BoothClock = { off: null, held: 3, paused: true };
    const estimate = new ClockEstimate();
    const follower = new Follower(picture, { filmAt: (t) => estimate.filmAt(clock, t), running: () => estimate.running(clock) });
    const priming = follower.loaded();
    follower.tick(0);
    expect([picture.paused, picture.media]).toEqual([false, 0]);
    settle();
    await priming;
    follower.tick(0);
    expect([picture.paused, picture.media]).toEqual([true, 3]);
  });

  it("holds a stopped clock's position: paused at 12.5 s", () => {
    const picture = new SimPicture(() => 0);
    picture.paused = false;
    picture.seeking = false;
    const estimate = new ClockEstimate();
    const clock: BoothClock = { off: null, held: 12.5, paused: true };
    const follower = new Follower(picture, { filmAt: (t) => estimate.filmAt(clock, t), running: () => estimate.running(clock) });
    follower.tick(0);
    expect([picture.paused, picture.media]).toEqual([true, 12.5]);
  });
});

describe("the booth's clock estimate", () => {
  it("takes the sample of the shortest round trip and keeps ten", () => {
    const estimate = new ClockEstimate();
    estimate.pong(0, 1005, 10); // rtt 10, delta 1000
    estimate.pong(20, 1024, 24); // rtt 4, delta 1002
    expect([estimate.rtt, estimate.delta]).toEqual([4, 1002]);
    for (let k = 0; k < 10; k++) estimate.pong(100 + k * 10, 1000 + 100 + k * 10 + 3, 100 + k * 10 + 6);
    expect([estimate.rtt, estimate.delta]).toEqual([6, 1000]);
    expect([ClockEstimate.nextPingAfter(9), ClockEstimate.nextPingAfter(10)]).toEqual([150, 2000]);
  });
});

describe("booth placement", () => {
  const monitor = (name: string, x: number, w: number, h: number, top = 0): Monitor => ({ name, x, y: 0, area: { x, y: top, w, h } });
  const laptop = monitor("eDP-1", 0, 1920, 1050, 30);
  const big = monitor("HDMI-1", 1920, 2560, 1400);
  const small = monitor("DP-2", 4480, 1280, 1000);

  it.each([
    ["a saved place on a monitor is kept", { x: 2000, y: 100, w: 1200, h: 800, full: true, open: false }, [laptop, big], laptop, { x: 2000, y: 100, w: 1200, h: 800, full: true, open: true }],
    ["too large and past the edge it is clamped into the work area", { x: 2500, y: 900, w: 3000, h: 800, full: false, open: true }, [laptop, big], laptop, { x: 1920, y: 600, w: 2560, h: 800, full: false, open: true }],
    ["on no monitor: 70 % of the largest other one, centred", { x: 9000, y: 100, w: 800, h: 600, full: false, open: true }, [laptop, big, small], laptop, { x: 1920 + 384, y: 210, w: 1792, h: 980, full: false, open: true }],
    ["only the main monitor, the main window unknown: it is used", null, [laptop], laptop, { x: 288, y: 30 + 158, w: 1344, h: 735, full: false, open: true }],
    ["the main monitor unknown: the largest of all", null, [laptop, big], null, { x: 1920 + 384, y: 210, w: 1792, h: 980, full: false, open: true }],
    ["no monitors at all", null, [], null, { x: 80, y: 80, w: 1280, h: 800, full: false, open: true }],
  ])("%s", (_, saved, monitors, main, expected) => expect(boothPlacement(saved, monitors, main)).toEqual(expected));

  // The main window's title bar and its lower part, where the transport and timeline are.
  const controls = (main: Rect): Rect[] => [
    { x: main.x, y: main.y, w: main.w, h: 40 },
    { x: main.x, y: main.y + Math.round(0.55 * main.h), w: main.w, h: main.h - Math.round(0.55 * main.h) },
  ];
  const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  const inside = (a: Rect, area: Rect) => a.x >= area.x && a.y >= area.y && a.x + a.w <= area.x + area.w && a.y + a.h <= area.y + area.h;
  const fhd = monitor("Virtual-1", 0, 1600, 1000);

  it.each([
    ["room on the right", laptop, { x: 0, y: 30, w: 1200, h: 900 }, { x: 1200, y: 30 + 158, w: 720, h: 735 }],
    ["room on the left", laptop, { x: 700, y: 30, w: 1220, h: 1050 }, { x: 0, y: 30 + 158, w: 700, h: 735 }],
    ["room below", big, { x: 1920, y: 0, w: 2560, h: 900 }, { x: 1920 + 384, y: 900, w: 1792, h: 500 }],
    ["room on either side: the larger", big, { x: 1920 + 500, y: 0, w: 1200, h: 1400 }, { x: 1920 + 1700, y: 210, w: 860, h: 980 }],
  ])("with only the main monitor and %s, the booth opens beside the main window", (_, home, main, expected) => {
    const placed = boothPlacement(null, [home], home, main);
    expect(placed).toEqual({ ...expected, full: false, open: true });
    expect(overlaps(placed, main)).toBe(false);
    expect(inside(placed, home.area)).toBe(true);
  });

  it.each([
    ["a main window filling the monitor", fhd, { x: 0, y: 20, w: 1600, h: 960 }],
    ["a main window nearly filling it", laptop, { x: 100, y: 30, w: 1600, h: 1050 }],
    ["a main window at its smallest, centred", fhd, { x: 200, y: 140, w: 1200, h: 720 }],
  ])("with no room beside %s, the booth stays off its title bar, transport and timeline", (_, home, main) => {
    const placed = boothPlacement(null, [home], home, main);
    expect(placed.w >= 480 && placed.h >= 320).toBe(true);
    expect(inside(placed, home.area)).toBe(true);
    for (const part of controls(main)) expect(overlaps(placed, part)).toBe(false);
  });

  it("with a second monitor the booth goes there, whatever room the main one has", () => {
    expect(boothPlacement(null, [laptop, big], laptop, { x: 0, y: 30, w: 1000, h: 700 })).toEqual({ x: 1920 + 384, y: 210, w: 1792, h: 980, full: false, open: true });
  });

  it("never takes a minimised window's geometry", () => {
    expect([minimisedGeometry(0, 99, 500), minimisedGeometry(0, 500, 99), minimisedGeometry(-32000, 500, 500), minimisedGeometry(10, 800, 600)]).toEqual([true, true, true, false]);
  });
});

describe("the booth's text scale", () => {
  it.each([
    [0.95, 0.9],
    [7, 3],
    ["abc", 1],
    [0, 1],
    [1.075, 1],
  ])("a stored %s reads as %s", (stored, step) => expect(nearestStep(stored)).toBe(step));

  it("stops at the ends and goes back to 1", () => {
    expect(stepScale(3, 1)).toBe(3);
    expect(stepScale(0.6, -1)).toBe(0.6);
    expect(stepScale(2.5, 0)).toBe(1);
    expect(stepScale(1, 1)).toBe(1.15);
  });
});
