import { mount } from "@vue/test-utils";
import { describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import BoothApp from "../../src/booth/BoothApp.vue";
import { boothKeyAction } from "../../src/booth/booth_keys";
import { tip } from "../../src/directives/tip";
import { answerIpc, settle } from "../support/ipc";

describe("the booth window's frame", () => {
  it("drags and maximizes through booth_window and keeps its flag when a call fails", async () => {
    let maximized = false;
    let fail = false;
    const calls = answerIpc((call) => {
      if (fail) return { status: 400, json: { code: "internal", params: { detail: "gone" } } };
      const op = (call.json as { op: string }).op;
      if (op === "toggleMaximize") maximized = !maximized;
      return { json: { full: false, maximized } };
    });
    const wrapper = mount(BoothApp, { global: { directives: { tip } } });
    await settle();
    // Past the start (the state asked, the hello and the first ping), only what the bar asks.
    const windowOps = () => calls.filter((c) => c.name === "booth_window" && (c.json as { op: string }).op !== "state");
    const bar = wrapper.get(".title-bar");
    const press = async (detail: number) => {
      bar.element.dispatchEvent(new MouseEvent("mousedown", { button: 0, detail, bubbles: true }));
      await settle();
    };
    const maxLabel = () => wrapper.findAll("button.win")[1].attributes("aria-label");
    const windowed = maxLabel();

    await press(1);
    await press(2);
    expect(windowOps().map((c) => [c.name, c.json])).toEqual([
      ["booth_window", { op: "drag" }],
      ["booth_window", { op: "toggleMaximize" }],
    ]);
    expect(calls.every((c) => !c.name.startsWith("shell:window"))).toBe(true);
    const restore = maxLabel();
    expect(restore).not.toBe(windowed);
    fail = true;
    await press(2);
    expect(maxLabel()).toBe(restore);

    // A secondary button does nothing.
    bar.element.dispatchEvent(new MouseEvent("mousedown", { button: 2, detail: 1, bubbles: true }));
    await settle();
    expect(windowOps().length).toBe(3);
    // Unmounted, the page stops its clock pings: none may fire after the test's window is gone.
    fail = false;
    wrapper.unmount();
    await settle();
  });
});

describe("the booth's tooltips", () => {
  it("explain the booth's own buttons, the close button among them", async () => {
    vi.useFakeTimers();
    try {
      answerIpc(() => ({ json: { full: false, maximized: false } }));
      const wrapper = mount(BoothApp, { attachTo: document.body, global: { directives: { tip } } });
      await vi.advanceTimersByTimeAsync(0);
      const close = wrapper.findAll("button.win").at(-1)!;
      close.element.dispatchEvent(new Event("pointerenter"));
      await vi.advanceTimersByTimeAsync(450);
      await nextTick();
      expect(wrapper.find("[role=tooltip]").text()).toBe("Return the monitor to the studio");
      close.element.dispatchEvent(new Event("pointerleave"));
      await vi.advanceTimersByTimeAsync(500);
      expect(wrapper.find("[role=tooltip]").exists()).toBe(false);
      wrapper.unmount();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the booth's picture", () => {
  it("is muted and keeps no pitch, so that its rate changes pass no tempo filter", async () => {
    answerIpc(() => ({ json: { full: false, maximized: false } }));
    const wrapper = mount(BoothApp, { global: { directives: { tip } } });
    await settle();
    const picture = wrapper.get("video").element as HTMLVideoElement;
    expect([picture.muted, picture.preservesPitch]).toEqual([true, false]);
    wrapper.unmount();
    await settle();
  });
});

describe("the booth's keys", () => {
  const key = (init: Partial<KeyboardEvent>) => ({ key: "", code: "", ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, repeat: false, ...init });
  it.each([
    ["Tab keeps its own meaning", key({ key: "Tab", code: "Tab" }), false, false, { kind: "own" }],
    ["Space on a focused button presses it", key({ key: " ", code: "Space" }), true, false, { kind: "own" }],
    ["F11 toggles full screen", key({ key: "F11", code: "F11" }), false, false, { kind: "fullscreen" }],
    ["Escape in full screen leaves it", key({ key: "Escape", code: "Escape" }), false, true, { kind: "fullscreen" }],
    ["Ctrl+= is larger", key({ key: "=", code: "Equal", ctrlKey: true }), false, false, { kind: "scale", step: 1 }],
    ["Ctrl+0 is normal", key({ key: "0", code: "Digit0", ctrlKey: true }), false, false, { kind: "scale", step: 0 }],
    ["Ctrl+- is smaller", key({ key: "-", code: "Minus", ctrlKey: true }), false, false, { kind: "scale", step: -1 }],
    [
      "Space elsewhere goes to the studio",
      key({ key: " ", code: "Space" }),
      false,
      false,
      { kind: "forward", msg: { kind: "key", key: " ", code: "Space", ctrl: false, shift: false, alt: false, meta: false, repeat: false } },
    ],
    [
      "Escape outside full screen goes to the studio",
      key({ key: "Escape", code: "Escape", repeat: true }),
      false,
      false,
      { kind: "forward", msg: { kind: "key", key: "Escape", code: "Escape", ctrl: false, shift: false, alt: false, meta: false, repeat: true } },
    ],
  ])("%s", (_, event, onButton, full, action) => expect(boothKeyAction(event as KeyboardEvent, onButton, full)).toEqual(action));
});
