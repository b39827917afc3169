import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../../src/directives/tip";
import { appState } from "../../../src/state/app_state";
import { beatSeconds, prerollSeconds } from "../../../src/state/count_in";
import { chooseLevel } from "../../../src/state/experience_level";
import { defaultPrefs, prefs } from "../../../src/state/prefs";
import { qcLimits } from "../../../src/state/qc_limits";
import { telemetryPrefs } from "../../../src/telemetry/telemetry_prefs";
import { setLang } from "../../../src/texts/text";
import PrefsSheet from "../../../src/views/prefs/PrefsSheet.vue";
import { downloadAllPacks, openPrefs, prefsTabs, shownTabs, sizeParts, tabAfterKey } from "../../../src/views/prefs/prefs_sheet";
import { answerIpc, settle } from "../../support/ipc";

const consent = { enabled: true, asked: true, errors: false, usage: false };

beforeEach(() => {
  setLang("en");
  Object.assign(prefs, defaultPrefs());
  appState.prefsTab = "rec";
  appState.panel = null;
  telemetryPrefs.value = { ...consent };
});
afterEach(() => {
  document.body.innerHTML = "";
  localStorage.clear();
});

const mountSheet = () => mount(PrefsSheet, { attachTo: document.body, global: { directives: { tip } } });

describe("the settings sheet's rules", () => {
  it("moves through the tabs with wrap-around, Home and End, and skips Privacy without telemetry", () => {
    const all = shownTabs(true);
    expect(all).toEqual([...prefsTabs]);
    expect.soft(tabAfterKey(all, "update", "ArrowDown")).toBe("rec");
    expect.soft(tabAfterKey(all, "rec", "ArrowUp")).toBe("update");
    expect.soft(tabAfterKey(all, "qc", "Home")).toBe("rec");
    expect.soft(tabAfterKey(all, "qc", "End")).toBe("update");
    expect.soft(tabAfterKey(all, "qc", "a")).toBeNull();
    const without = shownTabs(false);
    expect(without).not.toContain("privacy");
    expect(tabAfterKey(without, "models", "ArrowDown")).toBe("update");
  });

  it("toggles from the settings button and opens a named tab from elsewhere", () => {
    openPrefs(undefined, true);
    expect(appState.panel).toBe("prefs");
    openPrefs(undefined, true);
    expect(appState.panel).toBeNull();
    openPrefs("models");
    openPrefs("models");
    expect([appState.panel, appState.prefsTab]).toEqual(["prefs", "models"]);
  });

  it.each([
    [999_999_999, { unit: "mb", n: 1000 }],
    [1_000_000_000, { unit: "gb", n: 1 }],
    [1_671_227_060, { unit: "gb", n: 1.7 }],
    [304_321_552, { unit: "mb", n: 304 }],
    [1, { unit: "mb", n: 1 }],
  ])("shows %d bytes as %o", (bytes, shown) => expect(sizeParts(bytes)).toEqual(shown));

  it("offers Download all only for two or more packs, never with the fast separation pack", () => {
    const pack = (id: string, missing: number) => ({ id, size: 100, missing });
    expect(downloadAllPacks([pack("turbo", 5), pack("separate", 5), pack("demo", 5)])).toEqual([]);
    expect(downloadAllPacks([pack("turbo", 5), pack("large", 0), pack("separateFilm", 9), pack("separate", 5)]).map((p) => p.id)).toEqual([
      "turbo",
      "separateFilm",
    ]);
  });

  it("reads the take-check limits through their clamp", () => {
    const read = (floor: unknown, snr: unknown) => {
      Object.assign(prefs, { qcFloor: floor, qcSnr: snr });
      return qcLimits();
    };
    expect(read(-90, "abc")).toEqual({ floor: -75, snr: 30 });
    expect(read(-20.4, 60)).toEqual({ floor: -35, snr: 50 });
    expect(read(-60.6, Number.NaN)).toEqual({ floor: -61, snr: 30 });
  });

  it("counts in by the beat or 20 frames, and never shorter than three beeps and a breath", () => {
    expect(beatSeconds(0.625, 25)).toBe(0.625);
    expect(beatSeconds(0, 25)).toBeCloseTo(0.8);
    expect(beatSeconds(0, 0)).toBeCloseTo(20 / 24);
    expect(prerollSeconds(0.625, null)).toBe(3);
    prefs.preroll = 2;
    expect(prerollSeconds(0.625, null)).toBeCloseTo(2.275);
    expect(prerollSeconds(1, 6)).toBe(6);
  });

  it("switches the first steps on only for a first choice of “new”", () => {
    chooseLevel("pro");
    expect(prefs.steps.on).toBe(false);
    chooseLevel("new");
    expect(prefs.steps.on).toBe(false);
    prefs.level = "";
    prefs.steps = { on: false, hidden: true, done: ["import"] };
    chooseLevel("new");
    expect(prefs.steps).toEqual({ on: true, hidden: false, done: ["import"] });
    expect(JSON.parse(localStorage.getItem("dubdesk.prefs.v2")!).level).toBe("new");
  });
});

describe("the settings sheet", () => {
  it("lists its tabs with only the current one in the tab order, and the keys move the focus", { timeout: 60_000 }, async () => {
    const wrapper = mountSheet();
    const tabs = wrapper.findAll("[role=tab]");
    expect(tabs.map((tab) => tab.text())).toEqual(["Recording", "Free takes", "Headphones", "Take check", "Interface", "Models", "Privacy", "Updates"]);
    expect(tabs.map((tab) => tab.attributes("tabindex"))).toEqual(["0", "-1", "-1", "-1", "-1", "-1", "-1", "-1"]);
    await tabs[0].trigger("keydown", { key: "ArrowUp" });
    await nextTick();
    expect(appState.prefsTab).toBe("update");
    expect(document.activeElement?.getAttribute("data-tab")).toBe("update");
    expect(wrapper.get("[role=tabpanel]").attributes("data-page")).toBe("update");
    wrapper.unmount();
  });

  it("names its choices in the current language", { timeout: 60_000 }, async () => {
    const wrapper = mountSheet();
    expect(wrapper.get("[data-value='0.625']").text()).toBe("0.63 s");
    setLang("uk");
    await nextTick();
    expect(wrapper.get("[data-value='0.625']").text()).toBe("0,63 с");
    expect(wrapper.get("[data-value='6']").text()).toBe("6 с");
    wrapper.unmount();
  });

  it("disables and unhighlights the free pre-roll while it follows the Record count-in", { timeout: 60_000 }, async () => {
    prefs.freePreroll = 3;
    appState.prefsTab = "free";
    const wrapper = mountSheet();
    const buttons = () => wrapper.findAll("[data-test=free-preroll] button");
    expect(buttons().find((b) => b.classes("on"))?.attributes("data-value")).toBe("3");
    await wrapper.get("input[type=checkbox]").setValue(true);
    expect(prefs.freeFollow).toBe(true);
    expect(buttons().every((b) => b.attributes("disabled") !== undefined && !b.classes("on"))).toBe(true);
    wrapper.unmount();
  });

  it("enables Default thresholds once a slider moves and restores -55 and 30", async () => {
    appState.prefsTab = "qc";
    const wrapper = mountSheet();
    const reset = () => wrapper.get("[data-test=qc-reset]");
    expect(reset().attributes("disabled")).toBeDefined();
    await wrapper.get("[data-test=qc-snr] input").setValue("41");
    expect(prefs.qcSnr).toBe(41);
    expect(reset().attributes("disabled")).toBeUndefined();
    await reset().trigger("click");
    expect([prefs.qcFloor, prefs.qcSnr]).toEqual([-55, 30]);
    expect(JSON.parse(localStorage.getItem("dubdesk.prefs.v2")!).qcSnr).toBe(30);
    wrapper.unmount();
  });

  it("sends a changed privacy switch with the other one as it was, and shows a refusal", async () => {
    telemetryPrefs.value = { ...consent, usage: true };
    const calls = answerIpc((call) => (call.name === "telemetry_consent" ? { json: { ...consent, ...(call.json as object) } } : { json: null }));
    appState.prefsTab = "privacy";
    const wrapper = mountSheet();
    await wrapper.get("[data-test=prefs-errors]").trigger("change");
    await settle();
    expect(calls.find((call) => call.name === "telemetry_consent")?.json).toEqual({ errors: true, usage: true });
    expect(telemetryPrefs.value).toMatchObject({ errors: true, usage: true });
    answerIpc(() => ({ status: 500, json: { code: "io", params: { detail: "disk full" } } }));
    await wrapper.get("[data-test=prefs-usage]").trigger("change");
    await settle();
    expect(wrapper.get("[data-test=privacy-error]").text()).toContain("disk full");
    expect(telemetryPrefs.value).toMatchObject({ usage: true });
    wrapper.unmount();
  });

  it("shows no Privacy tab in a build without telemetry, even when it was the open tab", () => {
    telemetryPrefs.value = { ...consent, enabled: false };
    appState.prefsTab = "privacy";
    const wrapper = mountSheet();
    expect(wrapper.findAll("[role=tab]").map((tab) => tab.attributes("data-tab"))).not.toContain("privacy");
    expect(wrapper.get("[role=tabpanel]").attributes("data-page")).toBe("rec");
    wrapper.unmount();
  });
});
