import { afterEach, describe, expect, it } from "vitest";
import { bedRow, dbText, idList, linesOverview, masterStatus, panText, rolesText, signedDb, sizeText } from "../../src/mix/mix_texts";
import type { MasterReport, MixManifest } from "../../src/mix/mix_records";
import { currentLang } from "../../src/texts/text";

afterEach(() => (currentLang.value = "en"));

const manifest = (missing: string[], stale: string[], clips = 2): MixManifest =>
  ({ missing, stale, clips: Array.from({ length: clips }, () => ({})), separation: "ready" }) as unknown as MixManifest;

describe("the inspector's words", () => {
  it.each([
    [0, "0.0"], [-0.04, "0.0"], [1.25, "+1.3"], [-6, "−6.0"],
  ])("writes %s dB as %s", (db, shown) => {
    expect(signedDb(db)).toBe(shown);
  });

  it("writes levels, pans, ids and sizes", () => {
    expect(dbText(-0.5)).toBe("−0.5 dB");
    expect([panText(0), panText(-0.25), panText(0.004), panText(1)]).toEqual(["center", "left 25", "center", "right 100"]);
    expect(idList(["1", "2", "3"])).toBe("1, 2, 3");
    expect(idList(["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"])).toBe("1, 2, 3, 4, 5, 6, 7, 8 and 2 more");
    expect([sizeText(2_345_000_000), sizeText(400_000), sizeText(250_000_000)]).toEqual(["2.3 GB", "1 MB", "250 MB"]);
  });

  it("counts the lines in the mix with their plural forms", () => {
    const overview = linesOverview(manifest(["3"], ["4", "5"]), ["1", "2", "3", "4", "5", "6", "7", "8"], new Set(["1", "2", "3", "4", "5"]), new Set(["1", "2", "3", "4", "5", "7", "8"]));
    expect(overview).toEqual({
      inMix: "2 of 8 in the mix",
      missing: "1 recorded line is not processed yet: 3",
      stale: "2 lines were processed from older takes: 4, 5",
      unpicked: "2 lines have takes but none picked. Only picked takes go into the mix.",
      unrecorded: "1 line is not recorded yet. Nothing unrecorded goes into the mix.",
    });
    expect(linesOverview(manifest([], []), ["1"], new Set(["1"]), new Set(["1"]))).toMatchObject({ missing: null, stale: null, unpicked: null, unrecorded: null });
    // a recorded line without a pick is never counted as not recorded
    expect(linesOverview(manifest([], [], 0), ["1"], new Set(), new Set(["1"]))).toMatchObject({ unpicked: "1 line has takes but none picked. Only picked takes go into the mix.", unrecorded: null });
  });

  it("uses the Ukrainian plural forms", () => {
    currentLang.value = "uk";
    const few = linesOverview(manifest(["1", "2", "3"], []), ["1", "2", "3"], new Set(["1", "2", "3"]), new Set(["1", "2", "3"]));
    const many = linesOverview(manifest(["1", "2", "3", "4", "5"], []), ["1"], new Set(["1"]), new Set(["1"]));
    expect(few.missing).toBe("3 записані репліки ще не оброблені: 1, 2, 3");
    expect(many.missing).toBe("5 записаних реплік ще не оброблені: 1, 2, 3, 4, 5");
    expect([rolesText(1), rolesText(2), rolesText(5)]).toEqual(["1 роль", "2 ролі", "5 ролей"]);
  });

  it("says how the bed plays", () => {
    expect(bedRow({ bed: { kind: "none" } }, null)).toEqual(["No bed"]);
    expect(bedRow({ bed: { kind: "me", mute: true } }, null)).toEqual(["Music and effects (M&E)", "muted"]);
    expect(bedRow({ bed: { kind: "original", duck: { on: true }, sep: { on: true } } }, manifest([], []))).toEqual([
      "Original film sound", "ducks under the lines", "without the original voices",
    ]);
    expect(bedRow({ bed: { kind: "original" } }, manifest([], []))).toEqual(["Original film sound", "plays at a steady level, no ducking", "the original voices are removed here"]);
  });

  it("says where the master stands", () => {
    const master = { lufs: -16.04, truePeak: -1.26 } as MasterReport;
    expect(masterStatus(master, true)).toBe("−16.0 LUFS, peak −1.3 dBTP");
    expect(masterStatus(master, false)).toBe("out of date: the mix or the profile has changed");
    expect(masterStatus(null, false)).toBe("not built yet");
    expect(rolesText(0)).toBe("none set");
    expect(rolesText(3)).toBe("3 roles");
  });
});
