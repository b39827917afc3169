import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../../src/directives/tip";
import { appState, type Mode } from "../../../src/state/app_state";
import { prefs } from "../../../src/state/prefs";
import { normalise, type OpenBundle } from "../../../src/state/project/open_project";
import { store } from "../../../src/state/project/project_store";
import { currentLang } from "../../../src/texts/text";
import { filmSoundTip } from "../../../src/views/record/film_sound";
import { lineClock } from "../../../src/views/record/line_clock";
import { promptScale, stepPrompt } from "../../../src/views/record/prompt_scale";
import { recordButtonDisabled, recordButtonLabel, type RecMode } from "../../../src/views/record/record_button";
import { recordServicesKey, type RecordServices } from "../../../src/views/record/record_services";
import Transport from "../../../src/views/record/Transport.vue";

describe("the record button", () => {
  it.each([
    ["arming", "record", "common.cancel"],
    ["rec", "record", "common.save"],
    ["rehearse", "rehearse", "transport.stop"],
    ["play", "review", "transport.stop"],
    ["scene", "record", "transport.stop"],
    ["film", "free", "transport.stop"],
    ["idle", "rehearse", "rec.rehearsal"],
    ["idle", "review", "transport.listen"],
    ["idle", "record", "transport.record"],
    ["idle", "free", "transport.record"],
    ["saving", "record", "transport.record"],
  ] as [Mode, RecMode, string][])("reads %s in %s mode as %s", (mode, recMode, label) => {
    expect(recordButtonLabel({ mode, recMode, hasLine: true, lineHasTake: true })).toBe(label);
  });

  it.each([
    ["while saving", "saving", "record", true, true, true],
    ["while checking", "check", "record", true, true, true],
    ["recording without a line", "idle", "record", false, false, false],
    ["a free take without a line", "idle", "free", false, false, false],
    ["a rehearsal without a line", "idle", "rehearse", false, false, true],
    ["listening without a line", "idle", "review", false, false, true],
    ["listening to a line without a take", "idle", "review", true, false, true],
    ["listening to a line with a take", "idle", "review", true, true, false],
    ["stopping playback of a line without a take", "play", "review", true, false, false],
    ["saving the take being recorded", "rec", "record", true, false, false],
  ] as [string, Mode, RecMode, boolean, boolean, boolean][])("is disabled %s: %s", (_name, mode, recMode, hasLine, lineHasTake, disabled) => {
    expect(recordButtonDisabled({ mode, recMode, hasLine, lineHasTake })).toBe(disabled);
  });
});

describe("the line clock and the prompt scale", () => {
  it.each([
    [9.5, "−0.50", "pre"],
    [10, "+0.00", "in"],
    [11.257, "+1.26", "in"],
    [12, "+2.00", "in"],
    [12.01, "+2.01", "over"],
  ] as const)("at %s s against the window 10 – 12 s reads %s (%s)", (t, shown, zone) => {
    expect(lineClock(t, [10, 12])).toEqual({ text: shown, zone });
  });

  it("steps the prompter text through its eight sizes, stops at the ends and counts an unknown size as 1", () => {
    expect(stepPrompt(1, 1)).toBe(1.15);
    expect(stepPrompt(2, 1)).toBe(2);
    expect(stepPrompt(0.8, -1)).toBe(0.8);
    expect(stepPrompt(1.75, 0)).toBe(1);
    expect(stepPrompt(1.2, 1)).toBe(1.15);
    expect(promptScale("big")).toBe(1);
    expect(promptScale(1.3)).toBe(1.3);
  });
});

function open(takes: { file: string; seconds: number; n: number }[] = []) {
  const bundle = {
    id: "p1", project: { title: "Сад", kind: "film", created: "" },
    script: { lines: [{ id: "L1", text: "Один", window: [250, 300] }], roles: [], revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames: 1500, timecode: "00:00:00:00" },
    state: { lines: {}, takes: {} }, mix: {}, rev: 1, takes, trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: false, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
}

function fakeServices(separation: "none" | "stale" | "ready"): RecordServices {
  const calls = () => vi.fn();
  return {
    nowPosition: () => 9.5, seekFilm: calls(), playTake: vi.fn(async () => {}), playScene: vi.fn(async () => {}), toggleFilm: calls(),
    separation: () => separation, refreshSeparation: vi.fn(async () => {}), openBedControls: calls(),
    timelineClips: () => new Map(), refreshTimelineClips: calls(), takeFilmStart: () => 0,
    toggleStar: calls(), nudge: calls(), resetNudge: calls(), trashTake: vi.fn(async () => {}),
    selectLine: calls(), extendSelection: calls(), currentTake: () => null, livePass: () => null, liveSegments: () => null,
    transportAction: calls(), setRecMode: calls(), toggleCycle: calls(), toggleKeepRolling: calls(), togglePicture: calls(), toggleShort: calls(),
    boothOpen: () => false, toggleBooth: calls(),
  };
}

const mountTransport = (services: RecordServices) => mount(Transport, { global: { directives: { tip }, provide: { [recordServicesKey as symbol]: services } } });

afterEach(() => {
  store.project = null;
  Object.assign(appState, { mode: "idle", recMode: "record", lineIx: 0 });
  Object.assign(prefs, { noVoices: false, noMusic: false });
  currentLang.value = "en";
});

describe("the transport", () => {
  it.each(["none", "stale"] as const)("with the stems %s, the film sound toggles only open the bed controls", { timeout: 60_000 }, async (separation) => {
    open();
    const services = fakeServices(separation);
    const wrapper = mountTransport(services);
    for (const toggle of ["noVoices", "noMusic"]) await wrapper.find(`[data-test=${toggle}]`).trigger("click");
    expect(services.openBedControls).toHaveBeenCalledTimes(2);
    expect([prefs.noVoices, prefs.noMusic]).toEqual([false, false]);
    expect(services.refreshSeparation).toHaveBeenCalled();
    wrapper.unmount();
  });

  it("with the stems ready, the film sound toggles switch their preference and say so", async () => {
    open();
    const services = fakeServices("ready");
    const wrapper = mountTransport(services);
    await wrapper.find("[data-test=noVoices]").trigger("click");
    expect(prefs.noVoices).toBe(true);
    expect(prefs.noMusic).toBe(false);
    expect(services.openBedControls).not.toHaveBeenCalled();
    expect(wrapper.find("[data-test=noVoices]").classes()).toContain("on");
    wrapper.unmount();
  });

  it.each([
    ["noVoices", "ready", true, "transport.noVoicesOn"],
    ["noVoices", "ready", false, "transport.noVoicesOff"],
    ["noMusic", "stale", true, "transport.noMusicStale"],
    ["noMusic", "none", false, "transport.noMusicNeed"],
  ] as const)("tips %s with the stems %s (on: %s) as %s", (toggle, separation, on, key) => {
    expect(filmSoundTip(toggle, separation, on)).toBe(key);
  });

  it("disables the record button in review mode on a line without a take, and runs the transport action otherwise", async () => {
    open();
    const services = fakeServices("none");
    appState.recMode = "review";
    const wrapper = mountTransport(services);
    const button = () => wrapper.find("[data-test=record-button]");
    expect(button().attributes("disabled")).toBeDefined();
    expect(button().text()).toContain("Listen");
    appState.recMode = "record";
    await nextTick();
    expect(button().attributes("disabled")).toBeUndefined();
    await button().trigger("click");
    expect(services.transportAction).toHaveBeenCalledTimes(1);
    // Cycle shows only in record mode, keep rolling not in free or review mode.
    expect(wrapper.find("[data-test=cycle]").exists()).toBe(true);
    appState.recMode = "free";
    await nextTick();
    expect(wrapper.find("[data-test=cycle]").exists()).toBe(false);
    expect(wrapper.find("[data-test=keep-rolling]").exists()).toBe(false);
    wrapper.unmount();
  });

  it("locks whatever starts or changes a pass while recording, but not the record button", async () => {
    open([{ file: "L1-t1.wav", seconds: 1, n: 1 }]);
    const wrapper = mountTransport(fakeServices("none"));
    appState.mode = "rec";
    await nextTick();
    for (const test of ["prev-line", "next-line", "play-take", "play-film", "pass-options-button", "cycle", "keep-rolling"]) {
      expect(wrapper.find(`[data-test=${test}]`).attributes("disabled"), test).toBeDefined();
    }
    expect(wrapper.findAll("[data-mode]").every((b) => b.attributes("disabled") !== undefined)).toBe(true);
    expect(wrapper.find("[data-test=record-button]").attributes("disabled")).toBeUndefined();
    expect(wrapper.find("[data-test=record-button]").text()).toContain("Save");
    wrapper.unmount();
  });
});
