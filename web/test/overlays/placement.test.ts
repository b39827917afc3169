import { describe, expect, it } from "vitest";
import { placeMenu, placeTip } from "../../src/overlays/placement";

const view = { w: 1000, h: 600 };
const tip = { w: 100, h: 30 };

describe("tooltip placement", () => {
  it.each([
    ["in the middle: below, centred", { l: 450, r: 550, t: 300, b: 320 }, { left: 450, top: 326, below: true }],
    ["at the bottom edge: above", { l: 450, r: 550, t: 570, b: 590 }, { left: 450, top: 534, below: false }],
    ["at the left edge: 8 px from it", { l: 0, r: 20, t: 300, b: 320 }, { left: 8, top: 326, below: true }],
    ["at the right edge: 8 px from it", { l: 980, r: 1000, t: 300, b: 320 }, { left: 892, top: 326, below: true }],
    ["at the top edge: below", { l: 450, r: 550, t: 0, b: 20 }, { left: 450, top: 26, below: true }],
    ["fitting neither side: below, kept inside", { l: 450, r: 550, t: 10, b: 590 }, { left: 450, top: 562, below: true }],
    ["half pixels are rounded", { l: 450.3, r: 550.6, t: 300, b: 320.4 }, { left: 450, top: 326, below: true }],
  ])("%s", (_, anchor, expected) => {
    expect(placeTip(anchor, tip, view)).toEqual(expected);
  });

});

describe("menu placement", () => {
  const box = { w: 200, h: 300 };
  it.each([
    ["where it opens when it fits", 100, 100, { left: 100, top: 100 }],
    ["at the right edge: leftwards, ending 4 px from it", 950, 100, { left: 796, top: 100 }],
    ["at the bottom edge: upwards, ending 4 px from it", 100, 500, { left: 100, top: 296 }],
    ["past the left and top: 4 px in", -20, -20, { left: 4, top: 4 }],
  ])("%s", (_, x, y, expected) => {
    expect(placeMenu(x, y, box, view)).toEqual(expected);
  });
});
