import { describe, expect, it } from "vitest";
import { merged, normalise } from "../../src/model/recipe";
import { bandDb, bandOf, nudged, section, sectionDb, solveGain, totalDb, typedFrequency, typedLevel } from "../../src/sound/eq_bands";
import { dbAt, freqAt, spreadNodes, xOf, yOf } from "../../src/sound/eq_plot";

const rate = 48000;
const flat = merged(normalise(null), { hpf: 40, depth: 0, mud: 0, box: 0, presence: 0, air: 0 });

describe("equaliser curve", () => {
  it("follows the cookbook sections", () => {
    // A peak reaches its gain at its frequency; shelves reach theirs far out.
    expect(sectionDb(section("peak", 1000, 6, 1, rate), 1000, rate)).toBeCloseTo(6, 6);
    expect(sectionDb(section("peak", 1000, -4, 1, rate), 1000, rate)).toBeCloseTo(-4, 6);
    expect(sectionDb(section("lowShelf", 200, 5, 0.7, rate), 10, rate)).toBeCloseTo(5, 1);
    expect(sectionDb(section("highShelf", 8000, 3, 0.7, rate), 22000, rate)).toBeCloseTo(3, 1);
    // The two high-pass sections: −3 dB at the cut and 24 dB per octave below.
    const hpf = bandOf("hpf");
    const values = merged(flat, { hpf: 100 });
    expect(bandDb(hpf, values, 100, rate)).toBeCloseTo(-3.01, 1);
    expect(bandDb(hpf, values, 25, rate) - bandDb(hpf, values, 50, rate)).toBeCloseTo(-24, 0);
  });

  it("a cut band's gain setting is the opposite of its level", () => {
    const mud = bandOf("mud");
    const values = merged(flat, { mud: 4, mudF: 300 });
    expect(bandDb(mud, values, 300, rate)).toBeCloseTo(-4, 6);
  });

  it("dragging the mud node up cuts less", () => {
    const mud = bandOf("mud");
    const values = merged(normalise(null), { mud: 6 });
    const now = totalDb(values, values.mudF, rate);
    const higher = solveGain(mud, values, now + 3, rate);
    expect(higher).toBeLessThan(6);
    expect(totalDb({ ...values, mud: higher }, values.mudF, rate)).toBeCloseTo(now + 3, 0);
    expect(solveGain(mud, values, 20, rate)).toBe(0);
    expect(solveGain(bandOf("presence"), values, 20, rate)).toBe(6);
  });

  it.each([
    ["presence", "3,5k", 3500],
    ["presence", "12k", 6000],
    ["presence", "3456", 3460],
    ["hpf", "83.4", 83],
    ["airF", "12 к", 12000],
    ["presence", "loud", null],
  ] as const)("the %s frequency typed as %s", (id, entry, want) => {
    const band = id === "airF" ? bandOf("air") : bandOf(id);
    expect(typedFrequency(band, entry)).toBe(want);
  });

  it("takes a typed level by the band's sign", () => {
    expect(typedLevel(bandOf("mud"), "\u22123,25")).toBe(3.3);
    expect(typedLevel(bandOf("mud"), "+2")).toBe(0);
    expect(typedLevel(bandOf("presence"), "–1")).toBe(0);
    expect(typedLevel(bandOf("depth"), "–1")).toBe(-1);
    expect(typedLevel(bandOf("hpf"), "3")).toBeNull();
  });

  it("steps a focused node by the arrows", () => {
    const values = normalise(null);
    expect(nudged(bandOf("mud"), values, "ArrowUp", false)).toEqual({ mud: 1.5 });
    expect(nudged(bandOf("presence"), values, "ArrowUp", true)).toEqual({ presence: 6 });
    expect(nudged(bandOf("presence"), values, "ArrowLeft", true)).toEqual({ presenceF: 2500 });
    expect(nudged(bandOf("hpf"), values, "ArrowUp", false)).toBeNull();
  });

  it("places frequencies and levels on the plot and back", () => {
    const plot = { width: 1046, height: 230 };
    expect(xOf(plot, 20)).toBe(36);
    expect(xOf(plot, 20000)).toBeCloseTo(1036, 6);
    expect(freqAt(plot, xOf(plot, 3500))).toBeCloseTo(3500, 6);
    expect(yOf(plot, 12)).toBe(8);
    expect(dbAt(plot, yOf(plot, -6))).toBeCloseTo(-6, 9);
    const spread = spreadNodes([{ x: 100, y: 50 }, { x: 104, y: 52 }, { x: 300, y: 50 }]);
    expect(spread[1].x - spread[0].x).toBeGreaterThanOrEqual(16);
    expect(spread[2]).toEqual({ x: 300, y: 50 });
  });
});
