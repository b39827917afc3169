// The card's rules: the device key, the output list and ids, readiness, who records, and
// the level bar.
import { describe, expect, it } from "vitest";
import { deviceKey } from "../../src/ready/device_key";
import { dbOfPeak, LevelAnnouncer, levelColour, levelFill } from "../../src/ready/level_meter";
import { entryLabel, outputEntries, routeOf } from "../../src/ready/outputs";
import { addPerson, removePerson, savedNames, switchPerson } from "../../src/ready/people";
import { noLiveHint, ready, type ReadinessInput } from "../../src/ready/readiness";
import { defaultPrefs } from "../../src/state/prefs";

describe("the device key", () => {
  it("joins the input, its channel, the output, both rates and the engine's real name", () => {
    const key = deviceKey({ input: "Rig Mic", channel: 1, output: "Rig Speakers", pageRate: 48000, engineRate: 44100, engine: "PulseAudio" });
    expect(key).toBe("Rig Mic | 2 | Rig Speakers | 48000 | 44100 | PulseAudio");
    expect(deviceKey({ input: "Rig Mic", channel: 0, output: "Rig Speakers", pageRate: 48000, engineRate: 44100, engine: "PulseAudio" })).not.toBe(key);
  });
});

describe("the outputs", () => {
  it("start with the system default and give one entry per channel pair of a device", () => {
    const entries = outputEntries([
      { label: "default", channels: 2 },
      { label: "Desk Speakers (0d8c:0014)", channels: 2 },
      { label: "Interface", channels: 6 },
      { label: "Mono Box", channels: 1 },
    ]);
    expect(entries.map((e) => [e.id, entryLabel(e), e.pair])).toEqual([
      ["", "System default", 0],
      ["Desk Speakers (0d8c:0014)", "Desk Speakers", 0],
      ["Interface#0", "Interface, outputs 1-2", 0],
      ["Interface#1", "Interface, outputs 3-4", 1],
      ["Interface#2", "Interface, outputs 5-6", 2],
      ["Mono Box", "Mono Box", 0],
    ]);
    expect(entries.map((e) => routeOf(e.id))).toEqual([
      { device: null, pair: 0 },
      { device: "Desk Speakers (0d8c:0014)", pair: 0 },
      { device: "Interface", pair: 0 },
      { device: "Interface", pair: 1 },
      { device: "Interface", pair: 2 },
      { device: "Mono Box", pair: 0 },
    ]);
    // A "#" that names no pair is part of the label.
    expect(routeOf("Box #A")).toEqual({ device: "Box #A", pair: 0 });
  });
});

describe("readiness", () => {
  const base: ReadinessInput = { lineCurrent: true, recordView: true, inputOpen: true, outputLost: false, verdict: "ok", checked: "", key: "k" };
  it.each<[string, Partial<ReadinessInput>, boolean]>([
    ["a verdict that is not bad", {}, true],
    ["a warning", { verdict: "warn" }, true],
    ["a bad verdict", { verdict: "bad" }, false],
    ["no line", { lineCurrent: false }, false],
    ["another view", { recordView: false }, false],
    ["the input closed", { inputOpen: false }, false],
    ["the output lost", { outputLost: true }, false],
    ["no verdict, this setup passed before", { verdict: null, checked: "k" }, true],
    ["no verdict, another setup passed", { verdict: null, checked: "other" }, false],
    ["no verdict, nothing passed", { verdict: null }, false],
  ])("%s", (_, change, expected) => {
    expect(ready({ ...base, ...change })).toBe(expected);
  });
  it("warns that nothing is heard live until a test passed once", () => {
    expect(noLiveHint("")).toBe(true);
    expect(noLiveHint("any | key")).toBe(false);
  });
});

describe("who records", () => {
  const mic = (id: string) => ({ id, label: id, channel: 0, manual: false });

  it("keeps each person's devices and levels and brings them back on switching", () => {
    const prefs = { ...defaultPrefs(), input: mic("desk"), output: "Desk", guideDb: -6 };
    expect(addPerson(prefs, "   Olena Kovalenko  ")).toBe(true);
    expect(prefs.person).toBe("Olena Kovalenko");
    // The new person starts with the devices in use, then changes them.
    expect(prefs.input).toEqual(mic("desk"));
    Object.assign(prefs, { input: mic("usb"), output: "Headset", guideDb: -12, fBed: 0.5 });
    const toMe = switchPerson(prefs, "");
    expect(toMe).toEqual({ input: mic("desk"), output: "Desk", changedInput: true, changedOutput: true });
    expect([prefs.guideDb, prefs.fBed]).toEqual([-6, 1]);
    const back = switchPerson(prefs, "Olena Kovalenko");
    expect(back.input).toEqual(mic("usb"));
    expect([prefs.output, prefs.guideDb, prefs.fBed]).toEqual(["Headset", -12, 0.5]);
    expect(savedNames(prefs)).toEqual(["Olena Kovalenko"]);
  });

  it("refuses an empty or used name and cuts a long one to 40 characters", () => {
    const prefs = defaultPrefs();
    expect(addPerson(prefs, "  ")).toBe(false);
    expect(addPerson(prefs, "Ann")).toBe(true);
    expect(addPerson(prefs, " Ann ")).toBe(false);
    expect(addPerson(prefs, "x".repeat(50))).toBe(true);
    expect(prefs.person).toBe("x".repeat(40));
  });

  it("removing goes back to Me with Me's setup, and Me cannot be removed", () => {
    const prefs = { ...defaultPrefs(), output: "Desk" };
    expect(removePerson(prefs)).toBeNull();
    addPerson(prefs, "Ann");
    prefs.output = "Headset";
    const back = removePerson(prefs);
    expect(back?.output).toBe("Desk");
    expect(prefs.person).toBe("");
    expect(savedNames(prefs)).toEqual([]);
  });
});

describe("the level bar", () => {
  it.each<[number, number, string]>([
    [-Infinity, 0, "green"],
    [-60, 0, "green"],
    [-30, 0.5, "green"],
    [-18, 0.7, "green"],
    [-17.9, 0.7016666666666667, "yellow"],
    [-6, 0.9, "yellow"],
    [-5.9, 0.9016666666666667, "red"],
    [3, 1, "red"],
  ])("%d dB fills %d and is %s", (db, fill, colour) => {
    expect(levelFill(db)).toBeCloseTo(fill, 9);
    expect(levelColour(db)).toBe(colour);
  });

  it("announces its value at most every 500 ms, clamped to −60 … 0", () => {
    const announcer = new LevelAnnouncer();
    expect(announcer.update(dbOfPeak(0.5), 0)).toBe(-6);
    expect(announcer.update(-20, 499)).toBe(-6);
    expect(announcer.update(-20, 500)).toBe(-20);
    expect(announcer.update(dbOfPeak(0), 1000)).toBe(-60);
    expect(announcer.update(4, 1600)).toBe(0);
  });
});
