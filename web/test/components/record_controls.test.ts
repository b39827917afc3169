import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { newMeterSide } from "../../src/audio/meter_side";
import { bridgeGeometry, bridgeReadouts, holdIsHot, levelColour, yOfDb } from "../../src/components/meter_geometry";
import NameField from "../../src/components/NameField.vue";
import Slider from "../../src/components/Slider.vue";
import { draggedValue, fillSpan, keyedValue, numericText, snapValue, WheelGestures } from "../../src/components/slider_value";
import { tip } from "../../src/directives/tip";

const guide = { min: -30, max: 6, step: 1 };

describe("the slider's values", () => {
  it.each([
    [-6.4, guide, -6],
    [-6.5, guide, -6],
    [7, guide, 6],
    [-31, guide, -30],
    [0.30000000000000004, { min: 0, max: 1, step: 0.1 }, 0.3],
    [0.123456, { min: 0, max: 1, step: 0 }, 0.1235],
    [2.6, { min: 1, max: 5, step: 0.5 }, 2.5],
  ])("snaps %s in %o to %s", (value, range, snapped) => {
    expect(snapValue(value, range)).toBe(snapped);
  });

  it("maps a drag over the track to the range, a tenth of it with Shift", () => {
    expect(draggedValue(-6, 50, 180, guide, false)).toBe(4);
    expect(draggedValue(-6, 50, 180, guide, true)).toBe(-5);
    expect(draggedValue(-6, -500, 180, guide, false)).toBe(-30);
  });

  it("steps with the arrows, ten steps with Shift, and ignores other keys", () => {
    expect([keyedValue(0, "ArrowRight", false, guide), keyedValue(0, "ArrowUp", false, guide), keyedValue(0, "ArrowLeft", true, guide), keyedValue(0, "ArrowDown", false, guide)]).toEqual([1, 1, -10, -1]);
    expect(keyedValue(5, "ArrowRight", true, guide)).toBe(6);
    expect(keyedValue(0, "Enter", false, guide)).toBeNull();
  });

  it("fills from zero when the range holds it, else from the minimum", () => {
    expect(fillSpan(-6, guide)).toEqual([24 / 36, 30 / 36]);
    expect(fillSpan(3, guide)).toEqual([30 / 36, 33 / 36]);
    expect(fillSpan(3, { min: 1, max: 5, step: 1 })).toEqual([0, 0.5]);
    expect([numericText("−6 dB"), numericText("+2 dB"), numericText("12 %"), numericText("off")]).toEqual([true, true, true, false]);
  });

  it("gives a wheel gesture to the slider it began over until 400 ms pass without wheel events", () => {
    const gestures = new WheelGestures();
    const slider = {} as Element;
    gestures.note(null, 0);
    gestures.note(slider, 300);
    gestures.note(slider, 650);
    expect(gestures.owns(slider)).toBe(false);
    gestures.note(slider, 1100);
    expect(gestures.owns(slider)).toBe(true);
  });
});

describe("the slider control", () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = "";
  });
  const mountSlider = (props = {}) =>
    mount(Slider, { attachTo: document.body, props: { label: "Partner level", value: -6, min: -30, max: 6, step: 1, def: -6, show: (v: number) => `${v} dB`, ...props }, global: { directives: { tip } } });
  const wheel = (target: Element, deltaY: number) => target.dispatchEvent(new WheelEvent("wheel", { deltaY, bubbles: true, cancelable: true }));

  it("commits a drag on release, finely with Shift, and nothing when the value did not change", async () => {
    const wrapper = mountSlider();
    const track = wrapper.find(".track");
    (track.element as HTMLElement).getBoundingClientRect = () => ({ width: 180, left: 0, top: 0, right: 180, bottom: 14, height: 14, x: 0, y: 0, toJSON: () => ({}) });
    await track.trigger("pointerdown", { button: 0, clientX: 100, pointerId: 1 });
    await track.trigger("pointermove", { clientX: 150, pointerId: 1 });
    expect(wrapper.find("[data-test=slider-value]").text()).toBe("4 dB");
    await track.trigger("pointerup", { pointerId: 1 });
    await track.trigger("pointerdown", { button: 0, clientX: 100, pointerId: 1 });
    await track.trigger("pointermove", { clientX: 150, shiftKey: true, pointerId: 1 });
    await track.trigger("pointerup", { pointerId: 1 });
    await track.trigger("pointerdown", { button: 0, clientX: 100, pointerId: 1 });
    await track.trigger("pointerup", { pointerId: 1 });
    expect(wrapper.emitted("commit")).toEqual([[4], [-5]]);
    wrapper.unmount();
  });

  it("steps by the arrows and resets on a double click; a disabled slider keeps still", async () => {
    const wrapper = mountSlider({ value: 2 });
    await wrapper.trigger("keydown", { key: "ArrowLeft", shiftKey: true });
    await wrapper.trigger("keydown", { key: "ArrowUp" });
    await wrapper.trigger("dblclick");
    expect(wrapper.emitted("commit")).toEqual([[-8], [3], [-6]]);
    await wrapper.setProps({ disabled: true });
    await wrapper.trigger("keydown", { key: "ArrowUp" });
    await wrapper.trigger("dblclick");
    expect(wrapper.emitted("commit")).toHaveLength(3);
    wrapper.unmount();
  });

  it("moves on the wheel only for a gesture that began over it, not for a page scroll that reaches it", async () => {
    vi.useFakeTimers();
    const page = document.createElement("div");
    document.body.append(page);
    const wrapper = mountSlider();
    const thumb = wrapper.find(".thumb").element;
    wheel(page, 100);
    vi.advanceTimersByTime(100);
    wheel(thumb, 100);
    vi.advanceTimersByTime(100);
    wheel(thumb, -100);
    expect(wrapper.emitted("commit")).toBeUndefined();
    vi.advanceTimersByTime(500);
    wheel(thumb, -100);
    vi.advanceTimersByTime(100);
    wheel(thumb, 100);
    expect(wrapper.emitted("commit")).toEqual([[-5], [-7]]);
    wrapper.unmount();
  });
});

describe("the name field", () => {
  const mountField = (value = "Анна") => mount(NameField, { attachTo: document.body, props: { value, label: "Name" }, global: { directives: { tip } } });

  it("is selected when shown, holds at most 60 characters and saves the trimmed text on Enter", async () => {
    const wrapper = mountField("x".repeat(70));
    const input = wrapper.find("input").element as HTMLInputElement;
    expect(input.value).toHaveLength(60);
    expect(input.maxLength).toBe(60);
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 60]);
    await wrapper.find("input").setValue("  Мати  ");
    await wrapper.find("input").trigger("keydown", { key: "Enter" });
    expect(wrapper.emitted("save")).toEqual([["Мати"]]);
    wrapper.unmount();
  });

  it("saves nothing empty, disables its save button then, and cancels on Escape or its button", async () => {
    const wrapper = mountField();
    await wrapper.find("input").setValue("   ");
    await wrapper.find("input").trigger("keydown", { key: "Enter" });
    expect(wrapper.find("[data-test=name-save]").attributes("disabled")).toBeDefined();
    await wrapper.find("[data-test=name-save]").trigger("click");
    expect(wrapper.emitted("save")).toBeUndefined();
    await wrapper.find("input").trigger("keydown", { key: "Escape" });
    await wrapper.find("[data-test=name-cancel]").trigger("click");
    expect(wrapper.emitted("cancel")).toHaveLength(2);
    wrapper.unmount();
  });
});

describe("the meter bridge's geometry", () => {
  it.each([
    [112, { bar: 12, loudness: 16, inputX: 24, outputX: 40, loudnessX: 61 }],
    [200, { bar: 23, loudness: 32, inputX: 27, outputX: 59, loudnessX: 100 }],
    [60, { bar: 10, loudness: 14, inputX: 24, outputX: 38, loudnessX: 56 }],
  ])("at %s px wide places and sizes the bars as %o", (width, wanted) => {
    const geometry = bridgeGeometry(width);
    expect(geometry).toMatchObject(wanted);
    expect(geometry.unit).toBe(Math.max(1, (width - 22) / 78));
  });

  it("colours a level green up to −18, yellow up to −6 and red above; a hold above −1 is hot", () => {
    expect([-40, -18, -17.9, -6, -5.9, 0].map(levelColour)).toEqual(["green", "green", "yellow", "yellow", "red", "red"]);
    expect([holdIsHot(-1), holdIsHot(-0.9)]).toEqual([false, true]);
    expect([yOfDb(0, 10, 120), yOfDb(-30, 10, 120), yOfDb(-90, 10, 120)]).toEqual([10, 70, 130]);
  });

  it("reads out one decimal with a true minus, and a dash for silence or what is not a number", () => {
    const input = newMeterSide();
    const output = newMeterSide();
    expect(bridgeReadouts(input, output)).toEqual({ in: "–", m: "–", s: "–", i: "–", lra: "0.0", tp: "–" });
    Object.assign(input, { holdDb: -12.34 });
    Object.assign(output, { m: -70, s: -69.96, i: -23.05, lra: 6.25, maxTp: -1.04 });
    expect(bridgeReadouts(input, output)).toEqual({ in: "−12.3", m: "–", s: "−70.0", i: "−23.1", lra: "6.3", tp: "−1.0" });
    Object.assign(input, { holdDb: -90.5 });
    Object.assign(output, { lra: NaN });
    expect(bridgeReadouts(input, output)).toMatchObject({ in: "–", lra: "–" });
  });
});
