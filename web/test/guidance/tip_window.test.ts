// The tip window's keys, taken before the window's own, and the Interface tab's level buttons
// running the level change.
import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../src/directives/tip";
import { Guidance } from "../../src/guidance/guidance";
import { guidanceKey } from "../../src/guidance/guidance_key";
import { appState } from "../../src/state/app_state";
import { chooseLevel } from "../../src/state/experience_level";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { setLang } from "../../src/texts/text";
import TipWindow from "../../src/views/guidance/TipWindow.vue";
import UiPrefs from "../../src/views/prefs/UiPrefs.vue";

const guidance = () =>
  new Guidance({
    prefs,
    save: () => {},
    app: appState,
    studio: () => false,
    takeBusy: () => appState.mode === "rec",
    soundSide: () => "voice",
    chooseLevel,
    switchWorkspace: () => {},
    showSound: () => {},
    openInput: () => {},
    openPalette: () => {},
    openKeys: () => {},
    findTarget: () => null,
    reveal: () => {},
    setTimer: () => 0,
    clearTimer: () => {},
  });

beforeEach(() => {
  setLang("en");
  Object.assign(prefs, defaultPrefs(), { level: "new" });
  appState.mode = "idle";
});
afterEach(() => (document.body.innerHTML = ""));

const press = (key: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event;
};

describe("the tip window", () => {
  it("steps with the arrows only while the pointer is over it, closes on Escape, and leaves the keys alone during a take", async () => {
    const shown = guidance();
    shown.openTips();
    const window = mount(TipWindow, { props: { guidance: shown }, attachTo: document.body, global: { directives: { tip } } });
    expect(shown.state.tip).toBe("mic");
    expect(press("ArrowRight").defaultPrevented).toBe(false);
    expect(shown.state.tip).toBe("mic");
    await window.trigger("pointerenter");
    expect(press("ArrowRight").defaultPrevented).toBe(true);
    expect(shown.state.tip).toBe("headphones");
    press("ArrowRight", { ctrlKey: true });
    expect(shown.state.tip).toBe("headphones");
    press("ArrowLeft");
    expect(shown.state.tip).toBe("mic");
    await nextTick();
    // Every tip is laid out, only the current one shows.
    expect(window.findAll("[data-tip]")).toHaveLength(27);
    expect(window.findAll("[data-tip].on").map((article) => article.attributes("data-tip"))).toEqual(["mic"]);
    expect(window.find("[data-test=tip-position]").text()).toBe("1/27");
    appState.mode = "rec";
    expect(press("Escape").defaultPrevented).toBe(false);
    expect(shown.state.tipsOpen).toBe(true);
    appState.mode = "idle";
    press("Escape");
    expect(shown.state.tipsOpen).toBe(false);
    window.unmount();
  });

  it("asks for the level first and, answered, shows the first tip of that level", async () => {
    prefs.level = "";
    const shown = guidance();
    shown.openTips();
    const window = mount(TipWindow, { props: { guidance: shown }, attachTo: document.body, global: { directives: { tip } } });
    expect(window.find("#tip-window-title").text()).toBe("Where shall we start?");
    await window.find("[data-test=tip-level-pro]").trigger("click");
    expect(prefs.level).toBe("pro");
    expect(prefs.steps.on).toBe(false);
    expect(window.find("#tip-window-title").text()).toBe("Tip of the day");
    expect(window.find("[data-tip].on h3").text()).toBe("Takes belong to a line");
    window.unmount();
  });
});

describe("the Interface tab's level buttons", () => {
  it("run the level change: a first “First time” switches the checklist on and makes the first beginner's tip current", async () => {
    prefs.level = "";
    const shown = guidance();
    const tab = mount(UiPrefs, { global: { directives: { tip }, provide: { [guidanceKey as symbol]: shown } } });
    const buttons = tab.findAll("[data-test=level-choice] button");
    await buttons[0].trigger("click");
    expect([prefs.level, prefs.steps.on, shown.state.tip]).toEqual(["new", true, "mic"]);
    prefs.steps = { ...prefs.steps, on: false };
    await buttons[1].trigger("click");
    expect([prefs.level, prefs.steps.on, shown.state.tip]).toEqual(["pro", false, "perLine"]);
    tab.unmount();
  });
});
