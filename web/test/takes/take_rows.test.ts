import { beforeEach, describe, expect, it } from "vitest";
import type { TakeMeta } from "../../src/model/script_model";
import { textKey } from "../../src/model/text_key";
import { rowTiming, timingShown } from "../../src/takes/row_timing";
import { takeTags } from "../../src/takes/take_tags";
import { barColour, barHalf, columnPeaks, mergeLive } from "../../src/takes/row_wave";
import { setLang } from "../../src/texts/text";

beforeEach(() => setLang("en"));

describe("row timing", () => {
  // Window 4.0–6.0 s at 25 fps; the take starts at 3.5 s in the film.
  const facts = (voice: { start: number; end: number } | null) => ({ filmStart: 3.5, voice, window: [4, 6] as [number, number], fps: 25 });

  it.each([
    ["a voice 2 frames after the window start", { start: 0.58, end: 2 }, { off: 2, over: -12 }, "+2 fr", "The voice started 2 frames late", false],
    ["a voice right at the start", { start: 0.5, end: 2.5 }, { off: 0, over: 0 }, "in the window", "The voice started right at the window start", false],
    ["a voice a frame early", { start: 0.46, end: 2.4 }, { off: -1, over: -2 }, "\u22121 fr", "The voice started 1 frame early", false],
    ["a voice ending 3 frames past the window", { start: 0.58, end: 2.62 }, { off: 2, over: 3 }, "+2 fr", "The voice started 2 frames late, ended 3 frames after the window", true],
  ])("%s", (_name, voice, timing, label, tip, bad) => {
    expect(rowTiming(facts(voice))).toEqual(timing);
    expect(timingShown(rowTiming(facts(voice)))).toEqual({ label, tip, bad });
  });

  it.each([
    [1, "+1 кадр"],
    [3, "+3 кадри"],
    [20, "+20 кадрів"],
    [-21, "\u221221 кадр"],
  ])("in Ukrainian %i frames read with the number's plural form", (off, label) => {
    setLang("uk");
    expect(timingShown({ off, over: -12 }).label).toBe(label);
  });

  it("has no timing without a voice span", () => {
    expect(rowTiming(facts(null))).toBeNull();
    expect(timingShown(null)).toEqual({ label: "no voice", tip: null, bad: false });
  });
});

describe("take tags", () => {
  const line = { id: "L1", text: "Добрий вечір", window: [100, 150] as [number, number] };
  const limits = { floor: -55, snr: 30 };
  const qc = { v: 3, clipped: 0, clips: [], floor: -70, snr: 40, plosives: [] };
  const tagsOf = (meta: TakeMeta, passTakes = 1) => takeTags({ meta, line, fps: 25, limits, passTakes }).map((tag) => [tag.kind, tag.label, tag.tip ?? null, tag.at ?? null]);

  it.each<[string, TakeMeta, unknown[]]>([
    ["a clean take has none", { qc, peak: -3, textKey: textKey("Добрий вечір") }, []],
    ["clipping, with its first time", { qc: { ...qc, clipped: 12, clips: [65.04, 70] } }, [["clip", "clip", "Clipping: 12 samples at 0 dBFS, the first at 01:05.0. Click to listen", 65.04]]],
    ["a peak above −1 dBFS without clipping", { qc, peak: -0.5 }, [["peak", "peak", "Peak close to 0 dBFS: possible overload", null]]],
    [
      "room noise at −54 dBFS with a good SNR",
      { qc: { ...qc, floor: -54, snr: 45 } },
      [["noise", "noise", "Room noise at \u221254 dBFS, the voice 45 dB above it. Voice-over needs quieter than \u221255 dBFS and more than 30 dB", null]],
    ],
    ["room noise without an SNR", { qc: { ...qc, floor: -50, snr: null } }, [["noise", "noise", "Room noise at \u221250 dBFS. Voice-over needs quieter than \u221255 dBFS", null]]],
    ["one pop", { qc: { ...qc, plosives: [1.26] } }, [["pop", "pop 00:01.3", "A plosive pop at 00:01.3. Click to listen", 1.26]]],
    ["two pops", { qc: { ...qc, plosives: [1.26, 2] } }, [["pop", "2 pops", "Plosive pops at 00:01.3, 00:02.0. Click to hear the first", 1.26]]],
    [
      "leaks and a stalled picture",
      { beepLeak: -41.6, guideLeak: -38, syncWarn: true },
      [
        ["beeps", "beeps", "The count-in beeps reached the microphone (\u221242 dB)", null],
        ["partners", "partners", "The partners reached the microphone (\u221238 dB)", null],
        ["sync", "sync", "The picture stalled during this take: check the sync", null],
      ],
    ],
    ["a nudge in frames", { nudge: -0.08 }, [["nudge", "\u22122 fr", "Moved by hand", null]]],
    ["a comp", { kind: "comp" }, [["comp", "comp", null, null]]],
    ["an edited take", { kind: "edit", source: "L1-t2.wav" }, [["edit", "edit", "With edits of take L1-t2", null]]],
    ["the author", { author: "Olena" }, [["author", "Olena", null, null]]],
    ["an old text with its revision", { textKey: textKey("Добрий ранок"), rev: 2 }, [["oldText", "old text", "Recorded with a different line text, revision 2", null]]],
    ["a result of an older version counts as none", { qc: { ...qc, v: 2, clipped: 5, clips: [1] } }, []],
  ])("%s", (_name, meta, tags) => {
    expect(tagsOf(meta)).toEqual(tags);
  });

  it("names how many lines the pass was cut over", () => {
    expect(tagsOf({ pass: "c0ffee00-1111-4222-8333-444455556666" }, 3)).toEqual([["pass", "pass", "Cut from one pass over 3 lines", null]]);
  });
});

describe("row waveforms", () => {
  it("takes the largest peak per pixel column and draws bars by the root of the peak", () => {
    expect([...columnPeaks([0.1, 0.5, 0.2, 0.9, 0.3, 0.4], 3)]).toEqual([0.5, 0.9, 0.4].map(Math.fround));
    expect([...columnPeaks([0.25], 4)]).toEqual([0.25, 0.25, 0.25, 0.25]);
    expect(barHalf(0.25, 20)).toBe(5);
    expect(barHalf(0, 20)).toBe(0.5);
    expect(barHalf(4, 20)).toBe(10);
    expect([barColour(0.99, false), barColour(0.5, true), barColour(0.5, false)]).toEqual(["#e5484d", "#c99a3a", "#7d8a99"]);
  });

  it("merges the live segments at 200 peaks a second from the first one's start", () => {
    const merged = mergeLive([{ at: 10, peaks: [0.1, 0.2, 0.3] }, { at: 10.01, peaks: [0.5, 0.6] }]);
    expect([...merged]).toEqual([0.1, 0.2, 0.5, 0.6].map(Math.fround));
    expect(mergeLive([])).toHaveLength(0);
  });
});
