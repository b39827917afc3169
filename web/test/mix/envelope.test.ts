import { describe, expect, it } from "vitest";
import { knotsOfPoints, levelAt, maxLaneKnots, pointsOfKnots } from "../../src/mix/envelope";
import type { Knot } from "../../src/mix/mix_records";

const film = 10 * 48000;

describe("envelope points as knots", () => {
  it.each([
    { what: "seconds become samples", points: [[1, -3]], knots: [[48000, -3]] },
    { what: "two points at one time keep the later", points: [[1, -3], [2, 0], [1, -9]], knots: [[48000, -9], [96000, 0]] },
    { what: "past the film's end lands at its length", points: [[12, 0]], knots: [[film, 0]] },
    { what: "before the film lands at its start", points: [[-1, 0]], knots: [[0, 0]] },
    { what: "+30 dB is stored as +24, -80 as -60", points: [[1, 30], [2, -80]], knots: [[48000, 24], [96000, -60]] },
    { what: "levels round to a tenth", points: [[1, -3.04]], knots: [[48000, -3]] },
    { what: "pairs with a value that is not finite are dropped", points: [[NaN, 0], [1, Infinity], [2, -1]], knots: [[96000, -1]] },
    { what: "they are sorted by position", points: [[3, 1], [1, 2]], knots: [[48000, 2], [144000, 1]] },
    { what: "none stays none", points: [], knots: [] },
  ] as { what: string; points: [number, number][]; knots: Knot[] }[])("$what", ({ points, knots }) => {
    expect(knotsOfPoints(points, film)).toEqual(knots);
  });

  it("keeps the first 4096 knots of a lane", () => {
    const points = Array.from({ length: 5000 }, (_, k): [number, number] => [k / 1000, 0]);
    const knots = knotsOfPoints(points, film);
    expect(knots).toHaveLength(maxLaneKnots);
    expect(knots.at(-1)![0]).toBe(Math.round((4095 / 1000) * 48000));
  });

  it("shows knots in seconds", () => {
    expect(pointsOfKnots([[24000, -6]])).toEqual([[0.5, -6]]);
    expect(pointsOfKnots(undefined)).toEqual([]);
  });
});

describe("the level of an envelope", () => {
  const lane: Knot[] = [[100, -10], [200, 0], [200, -20], [300, -20]];
  it.each([
    { at: 0, db: -10, what: "before the first knot: its level" },
    { at: 100, db: -10, what: "on a knot" },
    { at: 150, db: -5, what: "linear in dB between knots" },
    { at: 200, db: -20, what: "of two knots at one place the later holds from there" },
    { at: 1000, db: -20, what: "after the last: its level" },
  ])("$what", ({ at, db }) => {
    expect(levelAt(lane, at)).toBeCloseTo(db, 9);
  });

  it("is 0 dB without knots", () => {
    expect(levelAt([], 5)).toBe(0);
    expect(levelAt(undefined, 5)).toBe(0);
  });
});
