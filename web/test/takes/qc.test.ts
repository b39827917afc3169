import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { prefs } from "../../src/state/prefs";
import { store } from "../../src/state/project/project_store";
import { qcThresholds, qcTime, qcVerdict, resetQcThresholds, setQcThreshold, type TakeQc } from "../../src/takes/qc_judge";
import { checkQc, qcFailed, qcOf, qcSettled, queueQc } from "../../src/takes/qc_queue";
import { setLang } from "../../src/texts/text";
import { settle } from "../support/ipc";
import { openTestProject } from "../playback/project_fixture";
import { heldIpc } from "./takes_fixture";

const line = { id: "L1", text: "Добрий вечір", window: [100, 150] as [number, number] };
const qc = (fields: Partial<TakeQc> = {}): TakeQc => ({ v: 3, clipped: 0, clips: [], floor: -70, snr: 40, plosives: [], ...fields });

beforeEach(() => setLang("en"));
afterEach(() => {
  resetQcThresholds();
  store.project = null;
  vi.unstubAllGlobals();
});

describe("thresholds", () => {
  it.each([
    [-90, 30, { floor: -75, snr: 30 }],
    [-55, "abc", { floor: -55, snr: 30 }],
    [-40.6, 49.5, { floor: -41, snr: 50 }],
    [Number.NaN, 99, { floor: -55, snr: 50 }],
    [-20, 3, { floor: -35, snr: 15 }],
  ])("qcFloor %s and qcSnr %s read as %o", (floor, snr, limits) => {
    Object.assign(prefs, { qcFloor: floor, qcSnr: snr });
    expect(qcThresholds()).toEqual(limits);
  });

  it("stores a set threshold rounded and clamped, and resets both", () => {
    setQcThreshold("qcFloor", -90);
    setQcThreshold("qcSnr", 22.4);
    expect([prefs.qcFloor, prefs.qcSnr]).toEqual([-75, 22]);
    resetQcThresholds();
    expect([prefs.qcFloor, prefs.qcSnr]).toEqual([-55, 30]);
  });
});

describe("the verdict", () => {
  const limits = { floor: -55, snr: 30 };
  it.each([
    ["a quiet take with a good SNR is clean", qc(), { clip: false, noise: false, plosives: 0, voice: true, clean: true }],
    ["−54 dBFS of room noise is noise even with a good SNR", qc({ floor: -54, snr: 45 }), { clip: false, noise: true, plosives: 0, voice: true, clean: false }],
    ["an SNR below the limit is noise", qc({ snr: 29 }), { clip: false, noise: true, plosives: 0, voice: true, clean: false }],
    ["a silent take is no noise, and not clean either: it has no voice", qc({ floor: null, snr: null }), { clip: false, noise: false, plosives: 0, voice: false, clean: false }],
    ["room noise with nothing above it has no voice", qc({ floor: -70, snr: null }), { clip: false, noise: false, plosives: 0, voice: false, clean: false }],
    ["one clipped sample is a clip", qc({ clipped: 1, clips: [0.5] }), { clip: true, noise: false, plosives: 0, voice: true, clean: false }],
    ["plosives are counted", qc({ plosives: [0.2, 1.1] }), { clip: false, noise: false, plosives: 2, voice: true, clean: false }],
  ])("%s", (_name, result, verdict) => {
    expect(qcVerdict(result, limits)).toEqual(verdict);
  });

  it.each([
    [65.04, "01:05.0"],
    [0, "00:00.0"],
    [3.14, "00:03.1"],
    [59.96, "01:00.0"],
    [600.5, "10:00.5"],
  ])("%s s shows as %s", (seconds, shown) => {
    expect(qcTime(seconds)).toBe(shown);
  });
});

describe("the check queue", () => {
  it("checks a take of an older version again, one take at a time, and keeps the result", async () => {
    const project = openTestProject({
      lines: [line],
      takes: ["L1-t1.wav", "L1-t2.wav", "L1-t3.wav"],
      state: { takes: { "L1-t1.wav": { qc: { ...qc(), v: 2 } }, "L1-t3.wav": { qc: qc() } } },
    });
    const held = heldIpc();
    queueQc(["L1-t1.wav", "L1-t2.wav", "L1-t3.wav"]);
    queueQc(["L1-t1.wav", "L1-t2.wav"]);
    await settle();
    expect(held.map((call) => [call.name, call.args.file])).toEqual([["take_qc", "L1-t1.wav"]]);
    held[0].answer(200, qc({ floor: -50 }));
    await settle();
    await settle();
    expect(held.map((call) => call.args.file)).toEqual(["L1-t1.wav", "L1-t2.wav"]);
    expect(qcOf("L1-t1.wav")?.floor).toBe(-50);
    held[1].answer(200, qc());
    await qcSettled();
    expect(held).toHaveLength(2);
    expect(project.state.takes["L1-t2.wav"].qc?.v).toBe(3);
  });

  it("does not retry a failed check until asked, and the ask clears the mark", async () => {
    openTestProject({ lines: [line], takes: ["L1-t1.wav"] });
    const held = heldIpc();
    queueQc(["L1-t1.wav"]);
    await settle();
    held[0].answer(500, { code: "take.unreadable", params: { take: "L1-t1.wav" } });
    await qcSettled();
    await settle();
    expect(qcFailed("L1-t1.wav")).toBe(true);
    queueQc(["L1-t1.wav"]);
    await settle();
    expect(held).toHaveLength(1);
    const again = checkQc("L1-t1.wav");
    await settle();
    held[1].answer(200, qc());
    await again;
    expect([qcFailed("L1-t1.wav"), qcOf("L1-t1.wav")?.v]).toEqual([false, 3]);
  });

  it("drops a queued check when its project closed before its turn", async () => {
    openTestProject({ lines: [line], takes: ["L1-t1.wav", "L1-t2.wav"] });
    const held = heldIpc();
    queueQc(["L1-t1.wav", "L1-t2.wav"]);
    await settle();
    openTestProject({ lines: [line], takes: ["L1-t1.wav", "L1-t2.wav"] });
    held[0].answer(200, qc());
    await qcSettled();
    expect(held).toHaveLength(1);
  });
});
