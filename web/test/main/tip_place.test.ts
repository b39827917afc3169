import { describe, expect, it } from "vitest";
import { tipsMayShow, type OverTheScreen } from "../../src/main/tip_place";

const clear: OverTheScreen = { panel: null, exchangeSheet: false, scriptSheet: false, recoveryOpen: false };

describe("the tip window gives way", () => {
  it.each<[string, Partial<OverTheScreen>, boolean]>([
    ["shows over the bare screen", {}, true],
    ["shows beside the input panel", { panel: "input" }, true],
    ["to the settings sheet", { panel: "prefs" }, false],
    ["to the keys sheet", { panel: "help" }, false],
    ["to the exchange sheet", { exchangeSheet: true }, false],
    ["to the script sheet and its Cancel / Add lines", { scriptSheet: true }, false],
    ["to the interrupted recordings the user must answer first", { recoveryOpen: true }, false],
  ])("%s", (_name, over, shown) => {
    expect(tipsMayShow({ ...clear, ...over })).toBe(shown);
  });
});
