import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick, shallowRef } from "vue";
import { tip } from "../../../src/directives/tip";
import { menuState } from "../../../src/overlays/menu_state";
import { appState } from "../../../src/state/app_state";
import { store } from "../../../src/state/project/project_store";
import { qcSettled } from "../../../src/takes/qc_queue";
import { setLang } from "../../../src/texts/text";
import { recordServicesKey, type RecordServices } from "../../../src/views/record/record_services";
import TakeList from "../../../src/views/record/takes/TakeList.vue";
import { resetEngine } from "../../playback/fake_engine";
import { openTestProject } from "../../playback/project_fixture";
import { answerIpc, settle } from "../../support/ipc";
import "../../takes/takes_fixture";

const lines = [
  { id: "L1", text: "Добрий вечір", window: [100, 150] as [number, number] },
  { id: "L2", text: "Дякую", window: [200, 250] as [number, number] },
];
const qc = { v: 3, clipped: 0, clips: [], floor: -54, snr: 45, plosives: [] };
const pass = shallowRef<{ keep: boolean; n: number } | null>(null);
const services = { livePass: () => pass.value, liveSegments: () => null } as unknown as RecordServices;
const mountList = () => mount(TakeList, { attachTo: document.body, global: { directives: { tip }, provide: { [recordServicesKey as symbol]: services } } });

beforeEach(() => {
  setLang("en");
  resetEngine();
  vi.stubGlobal("IntersectionObserver", class { observe() {} disconnect() {} });
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});
afterEach(() => {
  pass.value = null;
  store.project = null;
  menuState.on = false;
  vi.unstubAllGlobals();
});

describe("the take list", () => {
  it("lists the line's takes newest first with their tags, checks the one without a result, and Enter toggles the pick", async () => {
    const open = openTestProject({
      lines,
      takes: ["L1-t1.wav", "L1-t2.wav", "L2-t1.wav"],
      state: { lines: { L1: { star: "L1-t1.wav" } }, takes: { "L1-t1.wav": { qc, lufs: -19.6, nudge: 0.08 } } },
    });
    const calls = answerIpc((call) => ({ json: call.name === "take_qc" ? { ...qc, floor: -70 } : null }));
    const list = mountList();
    await qcSettled();
    await settle();
    const rows = list.findAll("[data-test=take-row]");
    expect(rows.map((row) => row.attributes("data-take"))).toEqual(["L1-t2.wav", "L1-t1.wav"]);
    expect(calls.filter((call) => call.name === "take_qc").map((call) => call.json)).toEqual([{ id: "p1", file: "L1-t2.wav" }]);
    expect(open.state.takes["L1-t2.wav"].qc?.floor).toBe(-70);
    const first = rows[1];
    expect(first.find("[data-test=take-picked]").text()).toBe("picked");
    expect(first.findAll("[data-tag]").map((tag) => [tag.attributes("data-tag"), tag.text()])).toEqual([["noise", "noise"], ["nudge", "+2 fr"]]);
    expect(first.get("[data-test=take-lufs]").text()).toBe("\u221220 LUFS");

    await first.trigger("keydown", { code: "Enter", key: "Enter" });
    expect(open.state.lines.L1.star).toBeUndefined();
    await rows[0].trigger("keydown", { code: "Enter", key: "Enter" });
    expect(open.state.lines.L1.star).toBe("L1-t2.wav");
    list.unmount();
  });

  it("shows the empty list, and a row's menu with its entries", async () => {
    openTestProject({ lines, takes: ["L2-t1.wav"], state: { takes: { "L2-t1.wav": { qc } } } });
    const list = mountList();
    expect(list.get("[data-test=take-empty]").text()).toBe("No takes yet. Space to record.");
    appState.lineIx = 1;
    await nextTick();
    await list.get("[data-test=take-row]").trigger("contextmenu");
    const labels = menuState.items.map((item) => ("label" in item ? item.label : "—"));
    expect(labels).toEqual(["Listen", "Listen with picture", "Pick", "Edit the take", "Check the text", "—", "Move a frame earlier", "Move a frame later", "—", "Move to trash"]);
    expect(appState.selTake).toBe("L2-t1.wav");
    list.unmount();
  });

  it("shows the running pass as a live row, and keeps it while its take saves until the take is listed", async () => {
    const open = openTestProject({ lines, takes: ["L1-t1.wav"], state: { takes: { "L1-t1.wav": { qc } } } });
    const warn = vi.spyOn(console, "warn");
    const list = mountList();
    const liveRow = () => list.find("[data-test=take-live]");
    pass.value = { keep: true, n: 2 };
    appState.mode = "rec";
    await nextTick();
    expect(liveRow().text()).toContain("2recording");
    pass.value = null;
    appState.mode = "saving";
    await nextTick();
    await nextTick();
    expect(liveRow().text()).toContain("2saving");
    open.takes = [...open.takes, { file: "L1-t2.wav", seconds: 3, n: 2 }];
    await nextTick();
    expect(liveRow().exists()).toBe(false);
    appState.mode = "idle";
    pass.value = { keep: false, n: 3 };
    await nextTick();
    expect(liveRow().text()).toContain("rehearsal");
    expect(warn).not.toHaveBeenCalled();
    list.unmount();
  });
});
