import { beforeEach, describe, expect, it } from "vitest";
import { colourMap, hzAt, parseDb, pillLabel, tickLabel, tickStep, yAt } from "../../../src/views/record/editor/editor_geometry";
import { setLang } from "../../../src/texts/text";

beforeEach(() => setLang("en"));

describe("the editor's canvas rules", () => {
  it.each([
    [10000, 0.01, "0.25"],
    [3000, 0.05, "0.25"],
    [640, 0.1, "0.3"],
    [100, 1, "0"],
    [10, 10, "0"],
    [1, 60, "0"],
  ])("at %s px a second the ruler steps by %s s and labels 0.25 s as %s", (pxPerSecond, step, label) => {
    expect(tickStep(pxPerSecond)).toBe(step);
    expect(tickLabel(0.25, step)).toBe(label);
  });

  it("maps the colour stops onto 256 entries", () => {
    const map = colourMap();
    const at = (i: number) => [...map.slice(i * 3, i * 3 + 3)];
    expect(at(0)).toEqual([12, 11, 11]);
    expect(at(255)).toEqual([255, 248, 228]);
    // 0.3 of the way lies at entry 76.5: between the first two stops' colours.
    expect(at(77)[2]).toBeGreaterThan(70);
    expect(at(140)).toEqual([140, 42, 86].map((c, k) => Math.round(c + ([228, 112, 58][k] - c) * ((140 / 255 - 0.55) / 0.23))));
  });

  it("puts frequencies on a logarithmic axis from 40 Hz up to half the rate", () => {
    expect(hzAt(100, 0, 100, 24000)).toBeCloseTo(40, 6);
    expect(hzAt(0, 0, 100, 24000)).toBeCloseTo(24000, 6);
    expect(hzAt(50, 0, 100, 24000)).toBeCloseTo(Math.sqrt(40 * 24000), 6);
    expect(yAt(hzAt(30, 0, 100, 24000), 0, 100, 24000)).toBeCloseTo(30, 6);
  });

  it.each([
    ["\u221212", -12],
    ["-12,6", -13],
    ["+30", 24],
    ["−60 dB", -48],
    ["abc", null],
  ])("a dB field reads %s as %s", (input, value) => {
    expect(parseDb(input, [-48, 24])).toBe(value);
  });

  it.each([
    [{ op: "gain" as const, from: 0, to: 1, db: 3 }, "+3 dB"],
    [{ op: "breath" as const, from: 0, to: 1, db: -15 }, "breath \u221215"],
    [{ op: "heal" as const, from: 0, to: 1, lo: 40, hi: 160, db: -24 }, "repair 0.0–0.2 kHz"],
    [{ op: "cut" as const, from: 0, to: 1 }, "deleted"],
  ])("labels the pill of %o as %s", (edit, label) => {
    expect(pillLabel(edit)).toBe(label);
  });
});
