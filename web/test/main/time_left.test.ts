import { describe, expect, it } from "vitest";
import { percentOf, secondsLeft, timeLeft } from "../../src/state/time_left";

// Each case: events as [seconds since the start, stage, done]; the text after the last one. The
// stage does not restart the estimate: only a new kind or a fraction that starts again does.
describe("time left of a job", () => {
  it.each([
    ["nothing before 5 s", [[0, "scan", 0], [4.9, "scan", 0.4]], ""],
    ["nothing before 0.005 of progress", [[0, "scan", 0.1], [60, "scan", 0.104]], ""],
    ["half done after 60 s: about a minute", [[0, "scan", 0], [60, "scan", 0.5]], "≈ 1 min left"],
    ["nearly done: under a minute", [[0, "scan", 0], [30, "scan", 0.9]], "under a minute"],
    ["slow: hours and minutes", [[0, "scan", 0], [600, "scan", 0.1]], "≈ 1 h 30 min left"],
    ["a full 60 minutes carries into the hours", [[0, "scan", 0], [7199 / 9, "scan", 0.1]], "≈ 2 h 0 min left"],
    ["a fraction that starts again starts afresh", [[0, "scan", 0], [60, "scan", 0.5], [61, "picture", 0.1]], ""],
    ["a new stage of the same fraction keeps the rate", [[0, "scan", 0], [60, "picture", 0.2], [120, "picture", 0.6]], "≈ 2 min left"],
  ] as const)("%s", (_, events, expected) => {
    let now = 0;
    const left = timeLeft(() => now);
    let shown = "";
    for (const [at, , done] of events) {
      now = at * 1000;
      shown = left("import", done);
    }
    expect(shown).toBe(expected);
  });

  // A 15-minute export whose fraction comes in bursts and stalls (a tool run that reports
  // nothing, then a jump): read every second, the estimate never moves by more than the time
  // that passed and a tenth of itself, and never flips between "under a minute" and minutes.
  it("moves smoothly through bursts and stalls", () => {
    let now = 0;
    const left = secondsLeft(() => now);
    const texts = timeLeft(() => now);
    let previous: number | null = null;
    const seen = new Set<string>();
    for (let second = 0; second <= 900; second++) {
      now = second * 1000;
      // Progress stands for 40 s, then catches up in one step.
      const done = Math.min(1, Math.floor(second / 40) * (40 / 900));
      const shown = left("export", done);
      if (previous !== null && shown !== null) {
        const expected = Math.max(0, previous - 1);
        expect(Math.abs(shown - expected)).toBeLessThanOrEqual(0.1 * expected + 1 + 1e-9);
      }
      if (shown !== null) previous = shown;
      if (second > 60 && second < 780) seen.add(texts("export", done));
    }
    expect(seen.has("under a minute")).toBe(false);
  });

  it("shows the percentage rounded", () => {
    expect([percentOf(0.125), percentOf(null), percentOf(1)]).toEqual(["13 %", "0 %", "100 %"]);
  });
});
