// The bubble's place beside its target, the key caps of the tip and step bodies in both
// languages, and "Download all" over the packs the native catalogue lists.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cutBox, placeBubble, visibleBox } from "../../src/guidance/bubble_place";
import { bodyParts, keyCap, placeholdersOf } from "../../src/guidance/key_caps";
import { steps, tips } from "../../src/guidance/tables";
import { findTarget } from "../../src/guidance/targets";
import { commandById } from "../../src/keys/command_table";
import { keyLabel } from "../../src/keys/bindings";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { languages, setLang, text, type TextKey } from "../../src/texts/text";
import { downloadAllPacks } from "../../src/views/prefs/prefs_sheet";

const view = { width: 1000, height: 600 };
const bubble = { width: 280, height: 100 };
const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

describe("the bubble's place", () => {
  it.each([
    // target, where it goes: left, top, below, arrow
    ["in the middle: below, centred", box(450, 200, 550, 230), { left: 360, top: 245, below: true, arrow: 140 }],
    ["near the bottom: above", box(450, 520, 550, 550), { left: 360, top: 405, below: false, arrow: 140 }],
    ["fitting neither way: below, clamped to the margin", box(450, 100, 550, 520), { left: 360, top: 492, below: true, arrow: 140 }],
    ["at the left edge: clamped, the arrow 16 px from the end", box(0, 200, 10, 220), { left: 8, top: 235, below: true, arrow: 16 }],
    ["at the right edge: clamped, the arrow 16 px from the end", box(990, 200, 1000, 220), { left: 712, top: 235, below: true, arrow: 264 }],
    ["near the right edge: the arrow at the target", box(900, 200, 940, 220), { left: 712, top: 235, below: true, arrow: 208 }],
  ])("%s", (_name, target, expected) => {
    expect(placeBubble(target, bubble, view)).toEqual(expected);
  });

  it("cuts the target by its clipping ancestors and counts under 2 px as hidden", () => {
    expect(cutBox(box(10, 10, 110, 60), [box(0, 0, 60, 100), box(20, 0, 500, 500)])).toEqual(box(20, 10, 60, 60));
    expect(cutBox(box(10, 10, 110, 60), [box(0, 0, 11.5, 100)])).toBeNull();
    expect(cutBox(box(10, 10, 110, 60), [box(0, 200, 500, 300)])).toBeNull();
    expect(cutBox(box(10, 10, 110, 11), [])).toBeNull();
  });

  it("finds the first mark in target order whose element a scrolled-away list does not hide", () => {
    document.body.innerHTML = `<div id="list" style="overflow: auto"><button id="hidden" data-onboard="bed"></button></div>
      <button id="shown" data-onboard="bed"></button><button id="later" data-onboard="voices"></button>`;
    const rects: Record<string, ReturnType<typeof box>> = { list: box(0, 0, 200, 100), hidden: box(0, 150, 80, 180), shown: box(300, 10, 380, 40), later: box(400, 10, 480, 40) };
    for (const [id, rect] of Object.entries(rects)) {
      const element = document.getElementById(id)!;
      element.getBoundingClientRect = () => new DOMRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    expect(visibleBox(document.getElementById("hidden")!)).toBeNull();
    expect(visibleBox(document.getElementById("shown")!)).toEqual(box(300, 10, 380, 40));
    expect(findTarget(["voices", "bed"])?.id).toBe("later");
    expect(findTarget(["bed", "voices"])?.id).toBe("shown");
    expect(findTarget(["mixPlay"])).toBeNull();
    document.body.innerHTML = "";
  });
});

describe("the key caps of the tips and steps", () => {
  beforeEach(() => Object.assign(prefs, defaultPrefs()));
  afterEach(() => setLang("en"));

  const bodies = [
    ...tips.map((tip) => [`tips.${tip.id}.body`, tip.keys] as const),
    ...steps.map((step) => [`onboard.step.${step.id}.body`, step.keys] as const),
  ];
  it.each(languages)("in %s every body holds its Keys column's placeholders and shows each as its first key", (lang) => {
    setLang(lang);
    for (const [key, keys] of bodies) {
      const body = text(key as TextKey);
      expect(body, key).not.toBe(key);
      expect(new Set(placeholdersOf(body)), key).toEqual(new Set(Object.keys(keys)));
      const caps = bodyParts(key as TextKey, keys).filter((part) => part.kind === "key").map((part) => part.text);
      const wanted = placeholdersOf(body).map((name) => keyCap(keys[name]));
      expect(caps, key).toEqual(wanted);
      for (const cap of caps) expect(cap, key).not.toMatch(/[{}]/);
    }
  });

  it("shows a command's first key, a literal code, a command without keys by its name and a stray placeholder by its own", () => {
    setLang("uk");
    expect(keyCap("rec.transport")).toBe(text("keys.space"));
    expect(keyCap("app.palette")).toBe(keyLabel(commandById.get("app.palette")!));
    expect(keyCap("=Numpad0")).toBe("Num 0");
    expect(keyCap("=NumpadDecimal")).toBe("Num .");
    prefs.keys = { "rec.transport": [] };
    expect(keyCap("rec.transport")).toBe(text("commands.rec.transport"));
    expect(bodyParts("tips.beeps.body", { esc: "rec.cancel" }).find((part) => part.kind === "key")?.text).toBe("space");
  });
});

// The packs as the native catalogue lists them, in its order, read from its table.
const nativePacks = [...readFileSync(join(__dirname, "../../../src/auto/catalogue_table.cpp"), "utf8").matchAll(/^\s*\{"(\w+)",/gm)].map((match) => match[1]);

describe("Download all against the native pack list", () => {
  it("reads the six packs of the catalogue", () => {
    expect(nativePacks).toEqual(["turbo", "large", "translate", "separate", "separateFilm", "demo"]);
  });

  const packs = (missing: string[]) => nativePacks.map((id) => ({ id, licence: "", size: 100, missing: missing.includes(id) ? 40 : 0 }));
  it.each([
    // missing, offered
    [nativePacks, ["turbo", "large", "translate", "separateFilm"]],
    [["turbo", "separate"], []],
    [["turbo", "separate", "demo"], []],
    [["separateFilm", "separate", "translate"], ["translate", "separateFilm"]],
    [["large"], []],
    [[], []],
  ])("with %j missing offers %j", (missing, offered) => {
    expect(downloadAllPacks(packs(missing)).map((pack) => pack.id)).toEqual(offered);
  });
});
