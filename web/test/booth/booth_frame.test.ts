import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import BoothApp from "../../src/booth/BoothApp.vue";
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
    const bar = wrapper.get(".title-bar");
    const press = async (detail: number) => {
      bar.element.dispatchEvent(new MouseEvent("mousedown", { button: 0, detail, bubbles: true }));
      await settle();
    };
    const maxLabel = () => wrapper.findAll("button.win")[1].attributes("aria-label");
    const windowed = maxLabel();

    await press(1);
    await press(2);
    expect(calls.map((c) => [c.name, c.json])).toEqual([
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
    expect(calls.length).toBe(3);
  });
});
