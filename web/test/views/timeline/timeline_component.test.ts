import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import Timeline from "../../../src/views/timeline/Timeline.vue";
import type { Clip, Lane } from "../../../src/components/timeline/types";
import { appState } from "../../../src/state/app_state";

const clip = (id: string, at: number, dur: number, extra: Partial<Clip> = {}): Clip => ({ id, at, dur, label: id, color: "#6aa8f0", ...extra });

// 600 px wide over 60 s: 8.6 px per second after the 84 px headers.
function mountTimeline(lanes: Lane[]) {
  return mount(Timeline, { props: { lanes, dur: 60, fps: 25, now: () => 0 }, attachTo: document.body });
}

const key = (code: string, extra: KeyboardEventInit = {}) => new KeyboardEvent("keydown", { code, key: code, bubbles: true, ...extra });

let wrapper: ReturnType<typeof mountTimeline> | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

describe("the timeline component", () => {
  it("double-clicking a gain line emits 0 dB even when the gain is already 0", async () => {
    wrapper = mountTimeline([{ id: "mix", label: "Mix", h: 40, clips: [clip("c", 10, 10, { drag: "move", shape: { db: 0, fadeIn: 0, fadeOut: 0 } })] }]);
    const canvas = wrapper.find("canvas.top");
    await canvas.trigger("dblclick", { clientX: 210, clientY: 25 + 40 * (12 / 42) });
    expect(wrapper.emitted("shape")?.[0]?.[2]).toEqual({ db: 0 });
    await canvas.trigger("dblclick", { clientX: 210, clientY: 60 });
    expect(wrapper.emitted("open")).toHaveLength(1);
  });

  it("focus selects the selected clip; nudges move a window by frames and a fixed clip says it doesn't move", async () => {
    appState.view = "markup";
    wrapper = mountTimeline([
      { id: "w", label: "Windows", h: 26, clips: [clip("L1", 10, 2, { drag: "window" }), clip("L2", 20, 2, { drag: "window", selected: true })] },
      { id: "f", label: "Fixed", h: 26, clips: [clip("F1", 20, 2)] },
    ]);
    const canvas = wrapper.find("canvas.top").element as HTMLCanvasElement;
    canvas.focus();
    await nextTick();
    expect(wrapper.emitted("pick")?.[0]?.[1]).toMatchObject({ id: "L2" });
    expect(wrapper.find("[data-test=timeline-live]").text()).toBe("Windows, L2. Starts at 00:20:00, lasts 2.00 s, 50 fr");
    canvas.dispatchEvent(key("Period"));
    canvas.dispatchEvent(key("Comma", { shiftKey: true }));
    expect(wrapper.emitted("window")).toEqual([
      [expect.objectContaining({ id: "L2" }), 20.04, 22.04, "body"],
      [expect.objectContaining({ id: "L2" }), 19.6, 21.6, "body"],
    ]);
    canvas.dispatchEvent(key("ArrowDown"));
    canvas.dispatchEvent(key("Period"));
    await nextTick();
    expect(wrapper.emitted("window")).toHaveLength(2);
    expect(appState.status.parts.map((p) => p.text).join("")).toBe("This clip doesn't move");
  });

  it("the exact-start field refuses an unreadable time with its text and takes a typed one", async () => {
    appState.view = "markup";
    wrapper = mountTimeline([{ id: "w", label: "Windows", h: 26, clips: [clip("L1", 10, 2, { drag: "window" })] }]);
    const canvas = wrapper.find("canvas.top").element as HTMLCanvasElement;
    canvas.focus();
    canvas.dispatchEvent(key("Enter"));
    await nextTick();
    const field = wrapper.find("[data-test=clip-start]");
    expect((field.element as HTMLInputElement).value).toBe("00:10:00");
    await field.setValue("soon");
    await field.trigger("keydown", { key: "Enter" });
    expect(wrapper.find("[role=alert]").text()).toBe("Couldn't read the time. For example: 00:12:05, 12.5 or +3");
    expect(field.classes()).toContain("bad");
    await field.setValue("+3");
    await field.trigger("keydown", { key: "Enter" });
    expect(wrapper.emitted("window")?.[0]?.slice(1)).toEqual([10.12, 12.12, "body"]);
    expect(wrapper.find("[data-test=clip-start]").exists()).toBe(false);
  });
});
