import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appState } from "../../src/state/app_state";
import { flush, store, undo } from "../../src/state/project/project_store";
import { takeUrl } from "../../src/playback/take_audio";
import { takeFilmStart, voiceGainDb } from "../../src/playback/take_placement";
import { nudge, rate, resetNudge, restoreParts, setNote, toggleStar, trashTake } from "../../src/playback/take_actions";
import { setLang } from "../../src/texts/text";
import { registerPlaybackKeys } from "../../src/playback/playback_keys";
import { actionOf } from "../../src/keys/command_table";
import { prefs } from "../../src/state/prefs";
import { answerIpc, type Call } from "../support/ipc";
import { decodedOf, decodedTable, forgotten, resetEngine } from "./fake_engine";
import { bundleLists, openTestProject } from "./project_fixture";

const statusText = () => appState.status.parts.map((part) => part.text).join("");
// Line L1's window starts at 4 s (frame 100 at 25 fps).
const line = { id: "L1", text: "Добрий вечір", window: [100, 150] as [number, number] };

beforeEach(() => {
  setLang("en");
  resetEngine();
});
afterEach(async () => {
  await flush().catch(() => {});
  store.project = null;
});

describe("take placement", () => {
  it.each([
    ["a measured placement stands", { filmStart: 7.25, clock: "picture" as const, voice: [0.42, 1] as [number, number] }, null, 7.25],
    ["a film start without its clock is not a placement", { filmStart: 7.25, voice: [0.42, 1] as [number, number] }, null, 3.58],
    ["the metadata's voice span starts at the window", { voice: [0.42, 1] as [number, number] }, { start: 0.9, end: 1 }, 3.58],
    ["else the decoded take's span", {}, { start: 0.9, end: 1.5 }, 3.1],
    ["without any span the take starts at the window", {}, null, 4],
  ])("%s", (_name, meta, span, start) => {
    expect(takeFilmStart(meta, 4, span)).toBeCloseTo(start, 9);
  });

  it.each([
    [-16, -20, 4],
    [undefined, -30, 14],
    [-16, -70, 36],
    [-16, 0, -12],
    [-23, -23, 0],
    [-16, null, 0],
    [-16, undefined, 0],
    [-16, -Infinity, 0],
    [-16, Number.NaN, 0],
  ])("project %s LUFS, take %s LUFS: %s dB", (project, take, gain) => {
    expect(voiceGainDb(project, take)).toBe(gain);
  });
});

describe("nudge", () => {
  it("limits a nudge to 2 s from the measured position and resets to it", async () => {
    const project = openTestProject({ lines: [line], takes: ["L1-t1.wav"], state: { takes: { "L1-t1.wav": { filmStart: 10, clock: "picture" } } } });
    await nudge("L1-t1.wav", 0.5);
    expect(project.state.takes["L1-t1.wav"]).toMatchObject({ filmStart: 10.5, measured: 10, nudge: 0.5, clock: "picture" });
    expect(appState.status.kind).not.toBe("err");
    await nudge("L1-t1.wav", 3);
    expect(project.state.takes["L1-t1.wav"]).toMatchObject({ filmStart: 12, measured: 10, nudge: 2 });
    expect(appState.status.kind).toBe("err");
    expect(statusText()).toBe("Take L1-t1: the nudge is limited to 2 s from the measured position.");
    resetNudge("L1-t1.wav");
    expect(project.state.takes["L1-t1.wav"]).toEqual({ filmStart: 10, clock: "picture" });
  });

  it("places an unplaced take by its voice span first, and a reset takes the placement away", async () => {
    const project = openTestProject({ lines: [line], takes: ["L1-t1.wav"], state: { takes: { "L1-t1.wav": { voice: [0.42, 1.2] } } } });
    await nudge("L1-t1.wav", -0.04);
    expect(project.state.takes["L1-t1.wav"]).toEqual({ voice: [0.42, 1.2], measured: null, nudge: -0.04, filmStart: 3.54, clock: "none" });
    await nudge("L1-t1.wav", -0.04);
    expect(project.state.takes["L1-t1.wav"]).toMatchObject({ nudge: -0.08, filmStart: 3.5 });
    resetNudge("L1-t1.wav");
    expect(project.state.takes["L1-t1.wav"]).toEqual({ voice: [0.42, 1.2] });
  });

  it("reads the span of the decoded take when the metadata has none, and undoes in one step per take", async () => {
    const project = openTestProject({ lines: [line], takes: ["L1-t1.wav"] });
    decodedTable.set(takeUrl("p1", "L1-t1.wav"), decodedOf(2, { span: { start: 0.5, end: 1.5 } }));
    await nudge("L1-t1.wav", 0.1);
    await nudge("L1-t1.wav", 0.1);
    expect(project.state.takes["L1-t1.wav"]).toMatchObject({ filmStart: 3.7, nudge: 0.2 });
    undo();
    expect(store.project!.state.takes["L1-t1.wav"]).toEqual({});
  });
});

describe("pick, rating and note", () => {
  it("picks and clears the pick, with undo", () => {
    const project = openTestProject({ lines: [line], takes: ["L1-t1.wav", "L1-t2.wav"], state: { lines: { L1: { star: "L1-t1.wav" } } } });
    toggleStar("L1-t2.wav");
    expect(project.state.lines.L1.star).toBe("L1-t2.wav");
    expect(statusText()).toBe("Take L1-t2 picked for L1.");
    toggleStar("L1-t2.wav");
    expect(project.state.lines.L1.star).toBeUndefined();
    expect(statusText()).toBe("Pick cleared.");
    // The two picks within a moment are one undo step.
    undo();
    expect(store.project!.state.lines.L1.star).toBe("L1-t1.wav");
  });

  // The status after a take offers Enter for this.
  it.each([
    ["goes on to the next line", true, 1],
    ["stays on the line without auto-advance", false, 0],
  ])("Enter picks the selected take and %s", (_name, advance, lineIx) => {
    const second = { id: "L2", text: "Так", window: [200, 250] as [number, number] };
    const project = openTestProject({ lines: [line, second], takes: ["L1-t1.wav", "L1-t2.wav"], state: { lines: { L1: { star: "L1-t2.wav" } } } });
    const kept = prefs.autoAdvance;
    prefs.autoAdvance = advance;
    try {
      registerPlaybackKeys();
      appState.lineIx = 0;
      appState.selTake = "L1-t1.wav";
      const choose = actionOf("rec.choose")!;
      expect(choose.when!()).toBe(true);
      choose.run();
      expect([project.state.lines.L1.star, appState.lineIx]).toEqual(["L1-t1.wav", lineIx]);
      // Choosing the picked take again keeps it picked.
      appState.lineIx = 0;
      appState.selTake = "L1-t1.wav";
      choose.run();
      expect(project.state.lines.L1.star).toBe("L1-t1.wav");
    } finally {
      prefs.autoAdvance = kept;
    }
  });

  it("rates within 0..5, the same rating clearing it, and keeps notes of at most 500 characters", () => {
    const project = openTestProject({ lines: [line], takes: ["L1-t1.wav"] });
    const meta = () => project.state.takes["L1-t1.wav"];
    rate("L1-t1.wav", 3);
    expect(meta().rating).toBe(3);
    rate("L1-t1.wav", 3);
    expect(meta().rating).toBeUndefined();
    rate("L1-t1.wav", 7.4);
    expect(meta().rating).toBe(5);
    setNote("L1-t1.wav", "ш".repeat(600));
    expect(meta().note).toBe("ш".repeat(500));
    setNote("L1-t1.wav", "  \n ");
    expect(meta().note).toBeUndefined();
  });
});

describe("trash and restore", () => {
  const takes = ["L1-t1.wav", "L1-t2.wav", "L1-t3.wav"];

  function answer(trashFails: string | null, lists: ReturnType<typeof bundleLists>) {
    return answerIpc((call: Call) => {
      if ((call.name === "trash_take" || call.name === "restore_take") && (call.json as { file: string }).file === trashFails)
        return { status: 400, json: { code: "take.moveFailed" } };
      if (call.name === "open_project") return { json: lists };
      if (call.name === "save_edit") return { json: 2 };
      return { json: null };
    });
  }

  it("trashing the picked take clears the pick and selects the newest remaining take", async () => {
    const project = openTestProject({ lines: [line], takes, state: { lines: { L1: { star: "L1-t3.wav" } } } });
    appState.selTake = "L1-t3.wav";
    const calls = answer(null, bundleLists(["L1-t1.wav", "L1-t2.wav"], ["L1-t3.wav"]));
    await trashTake("L1-t3.wav");
    expect(calls.find((c) => c.name === "trash_take")?.json).toEqual({ id: "p1", file: "L1-t3.wav" });
    expect(project.state.lines.L1.star).toBeUndefined();
    expect(project.takes.map((t) => t.file)).toEqual(["L1-t1.wav", "L1-t2.wav"]);
    expect(appState.selTake).toBe("L1-t2.wav");
    expect(forgotten).toEqual([takeUrl("p1", "L1-t3.wav")]);
    expect(statusText()).toBe("Take L1-t3 is in the trash.");
    expect(appState.status.actions.map((a) => a.label)).toEqual(["Restore"]);

    answer(null, bundleLists(takes));
    appState.status.actions[0].run();
    await vi.waitFor(() => expect(statusText()).toBe("Take L1-t3 restored."));
    expect(appState.selTake).toBe("L1-t3.wav");
  });

  it("a refused trash keeps the pick and says why", async () => {
    const project = openTestProject({ lines: [line], takes, state: { lines: { L1: { star: "L1-t3.wav" } } } });
    answer("L1-t3.wav", bundleLists(takes));
    await trashTake("L1-t3.wav");
    expect(project.state.lines.L1.star).toBe("L1-t3.wav");
    expect(appState.status.kind).toBe("err");
    expect(statusText()).toMatch(/^Take L1-t3 wasn't moved to the trash: /);
  });

  it("restores a comp's passes in turn, stopping at the first failure", async () => {
    const state = { takes: { "L1-t4.wav": { parts: ["L1-t1.wav", "L1-t2.wav", "L1-t3.wav"] } } };
    openTestProject({ lines: [line], takes: ["L1-t4.wav"], trash: ["L1-t1.wav", "L1-t2.wav"], state });
    let calls = answer("L1-t2.wav", bundleLists(["L1-t1.wav", "L1-t4.wav"], ["L1-t2.wav"]));
    await restoreParts("L1-t4.wav");
    expect(calls.filter((c) => c.name === "restore_take").map((c) => (c.json as { file: string }).file)).toEqual(["L1-t1.wav", "L1-t2.wav"]);
    expect(statusText()).toMatch(/^Not every pass of take L1-t4 was restored: /);

    calls = answer(null, bundleLists(["L1-t1.wav", "L1-t2.wav", "L1-t4.wav"]));
    await restoreParts("L1-t4.wav");
    expect(calls.filter((c) => c.name === "restore_take").map((c) => (c.json as { file: string }).file)).toEqual(["L1-t2.wav"]);
    expect(statusText()).toBe("Passes of take L1-t4 restored: 2.");
  });
});
