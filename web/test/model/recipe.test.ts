import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";
import { disguise, disguisePosition } from "../../src/model/disguise";
import { defaultRecipe, merged, normalise, paramKeys, params, sameSettings, settingsKey } from "../../src/model/recipe";
import { paramText } from "../../src/model/recipe_display";
import {
  applyCharacter,
  characterOf,
  characterSettings,
  presetIds,
  presetSettings,
  tabActive,
} from "../../src/model/recipe_presets";
import { setLang } from "../../src/texts/text";

// The native recipe tests read the same file.
const shared: { cases: { name: string; stored: unknown; expect: Record<string, unknown> }[] } = JSON.parse(
  readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/recipe_cases.json"), "utf8"),
);

describe("normalise", () => {
  it.each(shared.cases.map((c) => [c.name, c]))("%s", (_name, c) => {
    const record = normalise(c.stored) as unknown as Record<string, unknown>;
    for (const [key, value] of Object.entries(c.expect)) expect(record[key], key).toEqual(value);
    expect(Object.is(record.pitch, -0)).toBe(false);
  });

  it("writes every key in table order and always as version 3", () => {
    const record = normalise({ v: 2, gate: 45, extra: 1, tone: 90 });
    expect(Object.keys(record)).toEqual(["v", "noise", "model", ...paramKeys]);
    expect(params).toHaveLength(37);
    expect(normalise(record)).toEqual(record);
  });

  it("keys equal settings equally, whatever the key order or the fourth decimal", () => {
    const a = { v: 3, gate: 45, pitch: 1.2341, noise: { amount: 60, mode: "both" } };
    const b = { noise: { mode: "both", amount: 60 }, pitch: 1.2344, gate: 45, v: 3 };
    expect(settingsKey(a)).toBe(settingsKey(b));
    expect(settingsKey(a)).not.toBe(settingsKey({ ...b, pitch: 1.236 }));
    expect(sameSettings(a, b)).toBe(true);
    // A version-1 record never counts as the same, even when it reads the same.
    const legacy = { hpf: 80 };
    expect(settingsKey(legacy)).toBe(settingsKey(normalise(legacy)));
    expect(sameSettings(legacy, normalise(legacy))).toBe(false);
  });

  it("merges a change, the noise cleanup field by field", () => {
    const next = merged(defaultRecipe(), { gate: 150, noise: { amount: 70 } });
    expect(next.gate).toBe(100);
    expect(next.noise).toEqual({ mode: "room", amount: 70 });
  });
});

describe("presets and characters", () => {
  it("the first preset is the default record and presets keep the model", () => {
    expect(presetIds[0]).toBe("natural");
    expect(presetSettings("natural", "sh")).toEqual(defaultRecipe());
    const strong = presetSettings("mask-strong", "bd");
    expect(strong).toMatchObject({ model: "bd", noise: { mode: "both", amount: 50 }, pitch: -3, formant: -2.5, presenceF: 3000, tone: 0, bits: 24 });
  });

  it("tells the character a record carries", () => {
    const phone = normalise({ v: 3, bandHi: 3400, bandLo: 300, bits: 12 });
    const cases: [string, Record<string, number>, string | null][] = [
      ["no character settings", {}, "off"],
      ["pitch alone", { pitch: -3 }, "off"],
      ["phone", {}, "phone"],
      ["phone whatever the pitch", { pitch: 3, formant: -2 }, "phone"],
      ["phone with another ring frequency", { ringHz: 80 }, null],
    ];
    for (const [name, change, want] of cases) {
      const record = name.startsWith("phone") ? merged(phone, change) : merged(defaultRecipe(), change);
      expect(characterOf(record), name).toBe(want);
    }
    // A character that sets pitch and timbre needs them too.
    const giant = merged(defaultRecipe(), characterSettings("giant"));
    expect(characterOf(giant)).toBe("giant");
    expect(characterOf(merged(giant, { pitch: -3 }))).toBeNull();
    expect(characterSettings("nobody")).toEqual(characterSettings("off"));
  });

  it("applying a character drops only the pitch the previous one set and the user left", () => {
    const giant = characterSettings("giant");
    const atGiant = merged(defaultRecipe(), applyCharacter(defaultRecipe(), null, giant));
    expect(atGiant).toMatchObject({ pitch: -4, formant: -4, bandHi: 3200 });
    const robot = merged(atGiant, applyCharacter(atGiant, giant, characterSettings("robot")));
    expect(robot).toMatchObject({ pitch: 0, formant: 0, bandHi: 8000, ring: 90, space: 0, decay: 1.2 });
    expect(characterOf(robot)).toBe("robot");
    const moved = merged(atGiant, { pitch: -3 });
    const kept = merged(moved, applyCharacter(moved, giant, characterSettings("robot")));
    expect(kept).toMatchObject({ pitch: -3, formant: 0 });
  });

  it("a tab is active only through its main settings", () => {
    const base = defaultRecipe();
    expect(tabActive(merged(base, { ringHz: 200, decay: 3, vibHz: 1 }), "metal")).toBe(false);
    expect(tabActive(merged(base, { decay: 3 }), "space")).toBe(false);
    expect(tabActive(merged(base, { bits: 23 }), "grit")).toBe(true);
    expect(tabActive(merged(base, { bandHi: 19000 }), "band")).toBe(true);
    expect(tabActive(merged(base, { bandHi: 19000 }), "motion")).toBe(false);
  });
});

describe("disguise", () => {
  it("maps one amount onto pitch and timbre and back", () => {
    expect(disguise(50, "down")).toEqual({ pitch: -2.14, formant: -1.64 });
    expect(disguise(100, "up")).toEqual({ pitch: 4, formant: 3.5 });
    expect(disguise(250, "up")).toEqual({ pitch: 4, formant: 3.5 });
    expect(disguise(0, "down")).toEqual({ pitch: 0, formant: 0 });
    expect(Object.is(disguise(0, "down").pitch, -0)).toBe(false);
    expect(disguisePosition({ pitch: -2.14, formant: -1.64 })).toEqual({ amount: 50, direction: "down" });
    expect(disguisePosition({ pitch: 3, formant: 2.5 })).toEqual({ amount: 70, direction: "up" });
    expect(disguisePosition({ pitch: 0, formant: 0 })).toEqual({ amount: 0, direction: "down" });
    expect(disguisePosition({ pitch: -2, formant: 0 })).toBeNull();
  });
});

describe("display forms", () => {
  beforeEach(() => setLang("en"));
  it.each([
    ["bits", 24, "off"],
    ["bits", 10, "10 bit"],
    ["bandHi", 20000, "off"],
    ["bandHi", 3400, "3.4 kHz"],
    ["hpf", 80, "80 Hz"],
    ["gate", 30, "30%"],
    ["mud", 2, "\u22122 dB"],
    ["mud", 0, "0"],
    ["presence", 0, "+0 dB"],
    ["depth", -1.5, "\u22121.5 dB"],
    ["pitch", 0.5, "+0.5 st"],
    ["shift", -50, "\u221250 Hz"],
    ["shift", 0, "off"],
    ["drive", 28, "28 dB"],
    ["fit", 4, "up to 4%"],
    ["decay", 1.25, "1.25 s"],
    ["vibHz", 0.3, "0.3 Hz"],
  ] as const)("%s %s reads %s", (key, value, shown) => {
    expect(paramText(key, value)).toBe(shown);
  });
  it("writes numbers in the interface language", () => {
    setLang("uk");
    expect(paramText("bandHi", 3400)).toMatch(/^3,4 /);
  });
});
