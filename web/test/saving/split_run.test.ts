import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cutPoints, cutSegment, splitRun } from "../../src/saving/split_run";
import type { Cover } from "../../src/saving/take_record";
import { captured, fakeServices, pass, passCapture, restoreServices } from "./fakes";

const sr = 8000;
const t0 = 0.5;

// A capture from film time t0 to `end`: a loud tone over each voiced stretch, a faint hiss
// elsewhere.
function run(voiced: [number, number][], end: number): Float32Array {
  const pcm = new Float32Array(Math.round((end - t0) * sr));
  for (let i = 0; i < pcm.length; i++) {
    const t = t0 + i / sr;
    const loud = voiced.some(([from, to]) => t >= from && t < to);
    pcm[i] = loud ? 0.3 * Math.sin((2 * Math.PI * 300 * i) / sr) : 1e-4 * Math.sin(i * 1.7);
  }
  return pcm;
}

const covers = (windows: [number, number][]): Cover[] => windows.map(([ws, we], ix) => ({ id: `L${ix + 1}`, ix, ws, we }));
const filmTime = (sample: number) => t0 + sample / sr;
const three: [number, number][] = [[1, 2], [2.5, 3.5], [4, 5]];

beforeEach(() => void fakeServices());
afterEach(restoreServices);

describe("cutting a run", () => {
  it.each([
    {
      name: "three lines with 0.5 s pauses: inside each pause, at its middle",
      voiced: three, windows: three, end: 5.5,
      cuts: [[2.24, 2.26], [3.74, 3.76]],
    },
    {
      name: "the actor runs late into the pause: the cut moves inside what is left of it",
      voiced: [[1, 2.4], [2.5, 3.5], [4, 5]] as [number, number][], windows: three, end: 5.5,
      cuts: [[2.41, 2.49], [3.74, 3.76]],
    },
    {
      name: "no pause at all: the quietest block of the search range",
      voiced: [[1, 2.3], [2.32, 3.5], [4, 5]] as [number, number][], windows: three, end: 5.5,
      cuts: [[2.3, 2.32], [3.74, 3.76]],
    },
  ])("$name", ({ voiced, windows, end, cuts }) => {
    const at = cutPoints(run(voiced, end), sr, t0, covers(windows)).map(filmTime);
    expect(at).toHaveLength(cuts.length);
    at.forEach((t, k) => {
      expect(t).toBeGreaterThanOrEqual(cuts[k][0]);
      expect(t).toBeLessThanOrEqual(cuts[k][1]);
    });
  });

  it("fades a cut segment in and out, but not at the capture's own ends", () => {
    const pcm = new Float32Array(1000).fill(1);
    const first = cutSegment(pcm, sr, 0, 400);
    const middle = cutSegment(pcm, sr, 400, 600);
    const last = cutSegment(pcm, sr, 600, 1000);
    expect([first[0], middle[0], last[0], last[399]]).toEqual([1, 0, 0, 1]);
    expect([first[399], middle[199]]).toEqual([0, 0]);
    expect([first[200], middle[100], last[200]]).toEqual([1, 1, 1]);
    // A fade is at most half the segment: 20 samples fade in over 10 and out over 10.
    const short = cutSegment(pcm, sr, 10, 30);
    expect([short[0], short[9], short[10], short[19]].map((x) => Math.round(x * 10) / 10)).toEqual([0, 0.9, 0.9, 0]);
  });

  it("gives three takes of their lines that share the pass, each with its own capture and pre-roll", async () => {
    const pcm = run(three, 5.5);
    const takes = await splitRun(pass({ covers: covers(three), useBeeps: true }), captured(pcm, sr), t0, false);
    expect(takes.map((take) => take.line)).toEqual(["L1", "L2", "L3"]);
    expect(takes.map((take) => take.meta.pass)).toEqual([passCapture, passCapture, passCapture]);
    expect(new Set(takes.map((take) => take.capture)).size).toBe(3);
    expect(takes.some((take) => take.capture === passCapture)).toBe(false);
    expect(takes.reduce((sum, take) => sum + take.pcm.length, 0)).toBe(pcm.length);
    expect(takes[0].meta.preroll).toBe(0.5);
    expect(takes[1].meta.preroll).toBeGreaterThan(0.2);
    expect(takes[1].meta.preroll).toBeLessThan(0.3);
    expect(takes[1].meta.filmStart).toBeCloseTo(2.25, 1);
    // Each segment has its own level: the middle one starts with its fade-in.
    expect(Math.abs(takes[1].pcm[0])).toBe(0);
    expect(takes.every((take) => take.meta.peak < -10 && take.meta.peak > -11)).toBe(true);
  });

  it.each([
    { name: "a single-line pass", windows: [[1, 2]] as [number, number][], film: t0 as number | null },
    { name: "a pass without a film start", windows: three, film: null },
    { name: "a run whose second line begins after the capture", windows: [[1, 2], [9, 10]] as [number, number][], film: t0 },
  ])("$name is one take of its first line without `pass`", async ({ windows, film }) => {
    const pcm = run(three, 5.5);
    const takes = await splitRun(pass({ covers: covers(windows) }), captured(pcm, sr), film, false);
    expect(takes).toHaveLength(1);
    expect(takes[0].capture).toBe(passCapture);
    expect(takes[0].line).toBe("L1");
    expect("pass" in takes[0].meta).toBe(false);
    expect(takes[0].pcm).toBe(pcm);
    expect(takes[0].meta.preroll).toBe(film === null ? 1.5 : 0.5);
  });
});
