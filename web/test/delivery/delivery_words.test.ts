// The Delivery view's words: the steps before the export in the interface language's list,
// with plural forms, the export button, the saved mix's checks, the plan under review,
// the premaster messages and the originals' notes, the master card's rows.
import { afterEach, describe, expect, it } from "vitest";
import type { DeliveryPlan, MasterCheck, MasterReport } from "../../src/bridge/command_records";
import { exportLabel, exportSteps, stepsText } from "../../src/delivery/export_steps";
import { figureRows, masterTag } from "../../src/delivery/master_card";
import { checkText, mixOutcome } from "../../src/delivery/mix_outcome";
import { mayWrite, planReview } from "../../src/delivery/plan_review";
import { originalsNote, premasterHint, premasterMessage } from "../../src/delivery/premaster_words";
import { currentLang } from "../../src/texts/text";

afterEach(() => void (currentLang.value = "en"));

describe("the steps before the export", () => {
  it.each([
    ["en", 2, 1, false, ["process 3 lines", "build the master"], "Prepare and build WAV", "Before the export: process 3 lines and build the master."],
    ["en", 1, 0, true, ["process 1 line"], "Prepare and build WAV", "Before the export: process 1 line."],
    ["en", 0, 0, true, [], "Build WAV", ""],
    ["uk", 2, 1, false, ["обробити 3 репліки", "зібрати мастер"], "Підготувати й зібрати WAV", "Перед експортом: обробити 3 репліки і зібрати мастер."],
    ["uk", 5, 0, true, ["обробити 5 реплік"], "Підготувати й зібрати WAV", "Перед експортом: обробити 5 реплік."],
    ["uk", 1, 0, false, ["обробити 1 репліку", "зібрати мастер"], "Підготувати й зібрати WAV", "Перед експортом: обробити 1 репліку і зібрати мастер."],
  ])("%s: %i missing, %i stale, master current %s", (lang, missing, stale, masterCurrent, steps, label, joined) => {
    currentLang.value = lang;
    const listed = exportSteps({ missing, stale, masterCurrent });
    expect(listed).toEqual(steps);
    expect(exportLabel(listed, "wav")).toBe(label);
    expect(stepsText(listed)).toBe(joined);
  });

  it("names the format in capitals", () => {
    expect(exportLabel([], "mp4")).toBe("Build MP4");
    expect(exportLabel(["x"], "mp3")).toBe("Prepare and build MP3");
  });
});

const check = (id: MasterCheck["id"], value: number | null, ok: boolean, min: number | null = null, max: number | null = null, hard = true): MasterCheck => ({ id, value, ok, min, max, hard });

describe("the outcome of a saved mix", () => {
  it.each([
    [check("lufs", -14.04, true, -15, -13), "Loudness −14.0 LUFS (−15.0…−13.0)"],
    [check("truePeak", -1.5, true, null, -1), "True peak −1.5 dBTP (up to −1.0)"],
    [check("rms", null, false, -23, -18), "RMS not measured dB (−23.0…−18.0)"],
    [check("noise", -70, true), "Noise −70.0 dB"],
    [check("roomTone", null, true), "room tone in the pauses"],
    [check("roomTone", null, false), "no room tone recorded, so the pauses are digital silence"],
  ])("%j reads %s", (c, words) => expect(checkText(c)).toBe(words));

  it("lists the passed checks; a soft failure makes it an error with a note", () => {
    const passed = mixOutcome({ file: "/out/film.wav", checks: [check("lufs", -14, true, -15, -13), check("roomTone", null, true)] });
    expect(passed).toEqual({ kind: "ok", message: "Saved /out/film.wav: Loudness −14.0 LUFS (−15.0…−13.0) and room tone in the pauses." });
    const noted = mixOutcome({ file: "/out/film.wav", checks: [check("lufs", -14, true, -15, -13), check("truePeak", -0.4, false, null, -1, false)] });
    expect(noted).toEqual({
      kind: "err",
      message: "Saved /out/film.wav: Loudness −14.0 LUFS (−15.0…−13.0). Note: True peak −0.4 dBTP (up to −1.0).",
    });
  });
});

const file = (name: string, extra: Partial<DeliveryPlan["files"][number]> = {}) => ({ file: name, cue: name.slice(0, 2), seconds: 1.234, lufs: -18.26, qc: [], changed: true, carried: false, ...extra });
const plan = (extra: Partial<DeliveryPlan> = {}): DeliveryPlan => ({
  dest: "/deliveries", rev: 2, template: "{role}_{line}", missing: [], token: 7, duplicates: [], replaces: [],
  files: [file("L1.wav"), file("L2.wav", { changed: false, carried: true, lufs: null, seconds: 2.5 }), file("L3.wav", { qc: ["stale", "peak"] })],
  ...extra,
});

describe("a plan under review", () => {
  it("gives the head, the totals and each file's state", () => {
    const review = planReview(plan());
    expect([review.head, review.dest, review.totals, review.replaces, review.duplicates]).toEqual(["Delivery 2 into", "/deliveries", "3 files · 5.0 s", "", ""]);
    expect(review.rows.map((r) => [r.file, r.line, r.length, r.lufs, r.state, r.verdict, r.flags, r.duplicate])).toEqual([
      ["L1.wav", "L1", "1.23 s", "−18.3", "new or changed", "warn", "", false],
      ["L2.wav", "L2", "2.50 s", "–", "unchanged, carried over", "ok", "", false],
      ["L3.wav", "L3", "1.23 s", "−18.3", "new or changed", "bad", "out of date; peak", false],
    ]);
    expect(mayWrite(plan(), false)).toBe(true);
    expect(mayWrite(plan(), true)).toBe(false);
  });

  it("marks duplicate names, says how to tell them apart and disables Write; says when an earlier delivery moves aside", () => {
    const twice = plan({ duplicates: ["Anna.wav"], replaces: ["/deliveries/1"], files: [file("Anna.wav"), file("Anna.wav"), file("Bo.wav", { changed: false })] });
    const review = planReview(twice);
    expect(review.duplicates).toBe("The template gives identical names: Anna.wav. Add {line} or {take}.");
    expect(review.replaces).toBe("The previous delivery moves to its own folder beside it");
    expect(review.rows.map((r) => [r.duplicate, r.state])).toEqual([[true, "new or changed"], [true, "new or changed"], [false, "unchanged"]]);
    expect(mayWrite(twice, false)).toBe(false);
    currentLang.value = "uk";
    expect(planReview(twice).totals).toBe("3 файли · 3,7 с");
  });
});

describe("the premaster stems", () => {
  it.each([
    ["en", 1, true, "Premaster stems: 1 role, the dialogue and the bed in /x."],
    ["en", 3, false, "Premaster stems: 3 roles and the dialogue in /x."],
    ["uk", 2, true, "Стеми премастеру: 2 ролі, діалог і підкладка в /x."],
    ["uk", 5, false, "Стеми премастеру: 5 ролей і діалог у /x."],
  ])("%s: %i roles, bed %s", (lang, roles, bed, message) => {
    currentLang.value = lang;
    expect(premasterMessage({ roles, bed, dir: "/x" })).toBe(message);
  });

  it.each([
    [undefined, "The original's music and effects come as two extra files"],
    [null, "The original's music and effects come as two extra files"],
    ["none", "No original music and effects: the film sound hasn't been separated."],
    ["stale", "No original music and effects: the separation is out of date."],
    ["noBed", "No original music and effects: the mix has no original bed."],
  ] as const)("originals %s", (originals, note) => expect(originalsNote(originals)).toContain(note));

  it("names the folder it replaces", () => expect(premasterHint("film-1")).toBe("A “film-1-stems” folder with a manifest; an earlier one of that name is replaced"));
});

const report = (extra: Partial<MasterReport> = {}): MasterReport => ({
  v: 3, file: "master/stream.wav", fingerprint: "f", premaster: "p", profile: "stream", spec: "", gain: 0, ceiling: -1,
  lufs: -14, truePeak: -1.2, lra: 6.45, limiter: { maxDb: 2.34, overSecs: 1.25, share: 0.0123 },
  checks: [check("lufs", -14, true, -15, -13), check("truePeak", -0.2, false, null, -1), check("roomTone", null, false), check("rms", null, true)],
  ...extra,
});

describe("the master card", () => {
  it("tags the master current, out of date or not built", () => {
    expect(masterTag(report(), true)).toMatchObject({ kind: "ok", text: "current", note: "" });
    expect(masterTag(report(), false)).toMatchObject({ kind: "warn", text: "out of date", note: expect.stringContaining("The figures below are from the previous master") });
    expect(masterTag(null, false)).toMatchObject({ kind: "none", text: "not built", note: "Build the master to measure its loudness and peak." });
  });

  it("gives a row per figure with its value, note and tag", () => {
    expect(figureRows(report()).map((r) => [r.label, r.value, r.note, r.tagText])).toEqual([
      ["Loudness", "−14.0 LUFS", "target −15.0 to −13.0", "pass"],
      ["True peak", "−0.2 dBTP", "ceiling −1.0", "off target"],
      ["Room tone", "not recorded", "Record the room tone in the microphone panel", ""],
      ["RMS", "not measured", "no target", ""],
      ["Loudness range", "6.5 LU", "", ""],
      ["Limiter", "−2.3 dB", "took up to 2.3 dB, working for 1.3 s (1.2%)", ""],
    ]);
  });

  it.each([
    [{ maxDb: 0, overSecs: 0, share: 0 }, "0.0 dB", "never stepped in"],
    [null, "", "no limiter, as mixed"],
  ])("limiter %j", (limiter, value, note) => {
    const rows = figureRows(report({ limiter, lra: null, checks: [] }));
    expect(rows.map((r) => [r.label, r.value, r.note])).toEqual([["Limiter", value, note]]);
  });
});
