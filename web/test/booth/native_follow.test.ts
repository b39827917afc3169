import { describe, expect, it } from "vitest";
import { ClockMapper } from "../../src/audio/clock_mapper";
import { NativeOutput } from "../../src/audio/native_output";
import { Follower } from "../../src/audio/picture_follower";
import { FakeClock } from "../audio/fakes";
import { clockMessage, FakeOutput } from "../audio/output_fake";
import { SimPicture } from "./sim_picture";

const display = 16; // a frame shows this long after it is drawn

// The main window's picture following the native output's film clock in a closed loop: the
// output's clock messages (every 100 ms, late by up to 30 ms, their host times off the fit by
// up to `jitterMs`), the audio clock mapped onto the page's by timed samples of uneven round
// trips, the device's clock running at its own pace, and a picture whose rate changes cost it `costs` ms of standing.
async function simulate(options: { seconds: number; jitterMs?: number; costs?: number[]; stallAt?: number; stallMs?: number; quietAt?: number; quietMs?: number; deviceFast?: number }) {
  const clock = new FakeClock();
  const output = new FakeOutput(clock);
  const mapper = new ClockMapper();
  output.toPerformance = (host) => mapper.toPerformance(host);
  output.toHost = (perf) => perf + mapper.offset;
  const native = new NativeOutput(output);
  const picture = new SimPicture(() => clock.now(), 0, options.costs ?? [0]);
  const follower = new Follower(picture, native);
  picture.onSeeked = () => follower.seeked();
  const start = 1000;
  const step = 4;
  const errors: { at: number; e: number }[] = [];
  const rates: { at: number; rate: number }[] = [];
  let playHost = 0;
  const from = 10;
  // The device's clock runs `deviceFast` faster than the audio clock: so does the film.
  const pace = 1 + (options.deviceFast ?? 0);
  const trueFilm = (perf: number) => from + ((perf + output.hostAhead - playHost) / 1000) * pace;
  let nextMessage = start;
  let nextSample = start;
  let samples = 0;
  let started = false;
  for (let k = 0; clock.now() < start + options.seconds * 1000; k++) {
    const now = clock.now();
    const at = (now - start) / 1000;
    if (now >= nextSample) {
      // A round trip of 0.5 to 8 ms, its answer anywhere inside it.
      const rtt = 0.5 + ((k * 7919) % 76) / 10;
      const split = ((k * 104729) % 11) / 10;
      mapper.add(now - rtt, now - rtt + split * rtt + output.hostAhead, now);
      nextSample = now + (++samples < 8 ? 20 : 1000);
    }
    if (!started && samples >= 8) {
      started = true;
      void native.play({ id: "p1", from, until: Infinity, clips: [], beeps: [], volume: 1, mute: false }).then(() => (playHost = output.plays[0].host));
    }
    const quiet = options.quietAt !== undefined && at >= options.quietAt && at < options.quietAt + (options.quietMs ?? 0) / 1000;
    if (playHost && now >= nextMessage && !quiet) {
      const late = ((k * 31) % 31) - 0;
      const jitter = ((((k * 613) % 21) - 10) / 10) * (options.jitterMs ?? 0);
      const heard = now - late + output.hostAhead;
      output.message(clockMessage({ epoch: output.epoch, token: output.plays[0].token, host: heard + jitter, film: from + ((heard - playHost) / 1000) * pace }));
      nextMessage = now + 100;
    }
    if (options.stallAt !== undefined && Math.abs(at - options.stallAt) < step / 2000) picture.stall(options.stallMs ?? 0);
    picture.advance(step);
    if (k % 4 === 0) follower.tick(now);
    if (k % 10 === 0 && !picture.paused && !picture.seeking && !picture.stands() && playHost) {
      follower.onFrame(picture.media, now + display, now);
      errors.push({ at, e: picture.media - trueFilm(now + display) });
    }
    rates.push({ at, rate: picture.playbackRate });
    await clock.advance(step);
  }
  const absolute = (a: number, b: number) => errors.filter((x) => x.at >= a && x.at < b).map((x) => Math.abs(x.e)).sort((p, q) => p - q);
  const medianAbs = (a: number, b: number) => absolute(a, b)[Math.floor(absolute(a, b).length / 2)];
  const worstAbs = (a: number, b: number) => absolute(a, b).at(-1)!;
  const rateSpan = (a: number) => {
    const kept = rates.filter((r) => r.at >= a).map((r) => r.rate);
    return [Math.min(...kept), Math.max(...kept)];
  };
  return { follower, medianAbs, worstAbs, rateSpan, framesShown: (a: number, b: number) => absolute(a, b).length };
}

describe("the main window's picture on the native film clock", () => {
  it.each([
    ["a steady clock", { jitterMs: 0 }],
    ["clock messages off the fit by up to 1 ms", { jitterMs: 1 }],
    ["rate changes costing 60 to 110 ms, as on a busy machine", { jitterMs: 1, costs: [80, 95, 70, 110, 60] }],
    ["the clock's messages held up for 1.5 s", { jitterMs: 1, quietAt: 20, quietMs: 1500 }],
    ["a device clock 0.1 % fast", { jitterMs: 1, deviceFast: 0.001 }],
  ])("holds the film inside the follower's dead band over 60 s with %s, few seeks, the rate within ±8 %", async (_, options) => {
    const { follower, medianAbs, worstAbs, rateSpan } = await simulate({ seconds: 60, ...options });
    // At rate 1 the rate stays while the error is under 0.6 frame (24 ms at 25 fps).
    expect(medianAbs(5, 60)).toBeLessThan(0.6 * 0.04);
    expect(worstAbs(5, 60)).toBeLessThan(0.06);
    expect(follower.seeks).toBeLessThanOrEqual(2);
    const [low, high] = rateSpan(5);
    expect(low).toBeGreaterThanOrEqual(0.92);
    expect(high).toBeLessThanOrEqual(1.08);
  });

  it("recovers from a picture that stands for 600 ms: one re-seek, and inside the dead band again 3 s later", async () => {
    const steady = await simulate({ seconds: 60, jitterMs: 1 });
    const { follower, medianAbs, framesShown } = await simulate({ seconds: 60, jitterMs: 1, stallAt: 30, stallMs: 600 });
    expect(framesShown(30, 30.6)).toBe(0);
    expect(follower.seeks).toBe(steady.follower.seeks + 1);
    expect(medianAbs(33.6, 60)).toBeLessThan(0.6 * 0.04);
  });
});
