import { describe, expect, it } from "vitest";
import { ClockMapper } from "../../src/audio/clock_mapper";
import { FakeClock } from "./fakes";

// Samples as [before, native, after]: the native clock reads 5000 ms ahead of the page's.
type Sample = [number, number, number];
const steady = (at: number, roundTrip: number, shift = 0): Sample => [at, at + roundTrip / 2 + 5000 + shift, at + roundTrip];

describe("clock mapper", () => {
  it.each<[string, Sample[], { offset: number; error: number; jumps: number }]>([
    ["a stable clock keeps the best sample's offset", [steady(0, 2), steady(10, 1), steady(20, 3)], { offset: 5000, error: 0.5, jumps: 0 }],
    // 20 ms off, but a 50 ms round trip cannot tell: no jump, and the fast sample still leads.
    ["one slow round trip is no jump", [steady(0, 1), steady(10, 1), [20, 5065, 70]], { offset: 5000, error: 0.5, jumps: 0 }],
    ["a 5 ms step of the host clock is a jump that restarts the set", [steady(0, 1), steady(10, 1), steady(20, 2, 5)], { offset: 5005, error: 1, jumps: 1 }],
    ["within half the round trip, the error and 1 ms it is no jump", [steady(0, 2), steady(10, 2, 1.9)], { offset: 5000, error: 1, jumps: 0 }],
  ])("%s", (_, samples, expected) => {
    const mapper = new ClockMapper();
    for (const [before, native, after] of samples) mapper.add(before, native, after);
    expect({ offset: mapper.offset, error: mapper.error, jumps: mapper.jumps }).toEqual(expected);
  });

  it("maps native times by the offset, 0 before any sample", () => {
    const mapper = new ClockMapper();
    expect(mapper.toPerformance(1234)).toBe(1234);
    mapper.add(100, 5101, 102);
    expect(mapper.toPerformance(6000)).toBe(1000);
  });

  it("keeps 30 samples: the fastest one leaves once 30 newer ones came", () => {
    const mapper = new ClockMapper();
    mapper.add(0, 5000.25, 0.5);
    for (let k = 1; k <= 29; k++) mapper.add(k * 10, k * 10 + 5001, k * 10 + 2);
    expect(mapper.error).toBe(0.25);
    mapper.add(300, 5301, 302);
    expect(mapper.error).toBe(1);
  });

  it("follows the audio clock once for all its users: eight samples, then one a second", async () => {
    const mapper = new ClockMapper();
    const clock = new FakeClock();
    const asked: string[] = [];
    const audioClock = (who: string) => async () => {
      asked.push(who);
      return clock.now() + 5000;
    };
    const first = mapper.follow(clock, audioClock("input"));
    const second = mapper.follow(clock, audioClock("output"));
    expect(second).toBe(first);
    await first;
    expect(asked).toEqual(Array(8).fill("input"));
    await clock.advance(3000);
    expect(asked).toHaveLength(11);
    expect(mapper.offset).toBe(5000);
  });
});
