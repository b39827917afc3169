import { describe, expect, it } from "vitest";
import { percentOf, timeLeft } from "../../src/state/time_left";

// Each case: events as [seconds since the start, stage, done]; the text after the last one.
describe("time left of a job", () => {
  it.each([
    ["nothing before 5 s", [[0, "scan", 0], [4.9, "scan", 0.4]], ""],
    ["nothing before 0.005 of progress", [[0, "scan", 0.1], [60, "scan", 0.104]], ""],
    ["half done after 60 s: about a minute", [[0, "scan", 0], [60, "scan", 0.5]], "≈ 1 min left"],
    ["nearly done: under a minute", [[0, "scan", 0], [30, "scan", 0.9]], "under a minute"],
    ["slow: hours and minutes", [[0, "scan", 0], [600, "scan", 0.1]], "≈ 1 h 30 min left"],
    ["a full 60 minutes carries into the hours", [[0, "scan", 0], [7199 / 9, "scan", 0.1]], "≈ 2 h 0 min left"],
    ["a new stage starts afresh", [[0, "scan", 0], [60, "scan", 0.5], [61, "picture", 0.5]], ""],
    ["a new stage's own progress counts", [[0, "scan", 0], [60, "picture", 0.2], [120, "picture", 0.6]], "≈ 1 min left"],
  ] as const)("%s", (_, events, expected) => {
    let now = 0;
    const left = timeLeft(() => now);
    let shown = "";
    for (const [at, stage, done] of events) {
      now = at * 1000;
      shown = left("import", stage, done);
    }
    expect(shown).toBe(expected);
  });

  it("shows the percentage rounded", () => {
    expect([percentOf(0.125), percentOf(null), percentOf(1)]).toEqual(["13 %", "0 %", "100 %"]);
  });
});
