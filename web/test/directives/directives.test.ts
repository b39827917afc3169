import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defineComponent, nextTick, ref } from "vue";
import { tipState } from "../../src/overlays/tip_state";
import { tip } from "../../src/directives/tip";
import { ui, uiElements } from "../../src/directives/ui";

describe("v-tip", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const Tips = defineComponent({
    directives: { tip },
    setup: () => ({ label: ref("Outer") }),
    template: `<div><button id="a" v-tip="label"><span id="b" v-tip="'Inner'">x</span></button>
      <button id="c" v-tip="'Third'"></button><button id="d" aria-label="Own" v-tip="'Fourth'"></button></div>`,
  });

  it("shows after its delay, switches quickly while showing, and hides on leave or press", async () => {
    const wrapper = mount(Tips, { attachTo: document.body });
    const [a, b, c] = ["#a", "#b", "#c"].map((id) => wrapper.get(id));
    const enter = (el: typeof a) => el.element.dispatchEvent(new Event("pointerenter"));
    const leave = (el: typeof a) => el.element.dispatchEvent(new Event("pointerleave"));

    enter(c);
    vi.advanceTimersByTime(400);
    leave(c);
    vi.advanceTimersByTime(500);
    expect(tipState.on).toBe(false);

    enter(a);
    vi.advanceTimersByTime(449);
    expect(tipState.on).toBe(false);
    vi.advanceTimersByTime(1);
    expect([tipState.on, tipState.text]).toEqual([true, "Outer"]);
    (wrapper.vm as any).label = "Changed";
    await nextTick();
    expect(tipState.text).toBe("Changed");

    enter(b);
    vi.advanceTimersByTime(60);
    expect(tipState.text).toBe("Inner");

    window.dispatchEvent(new Event("pointerdown"));
    expect(tipState.on).toBe(false);
    wrapper.unmount();
  });

  it("labels an element that has no visible text or label of its own", () => {
    const wrapper = mount(Tips, { attachTo: document.body });
    expect(wrapper.get("#c").attributes("aria-label")).toBe("Third");
    expect(wrapper.get("#a").attributes("aria-label")).toBeUndefined();
    expect(wrapper.get("#d").attributes("aria-label")).toBe("Own");
    wrapper.unmount();
  });
});

describe("v-ui", () => {
  it("registers the element under its name while it is mounted", async () => {
    const Named = defineComponent({
      directives: { ui },
      setup: () => ({ name: ref("monitor") }),
      template: `<div v-ui="name" />`,
    });
    const wrapper = mount(Named);
    expect(uiElements.get("monitor")).toBe(wrapper.element);
    (wrapper.vm as any).name = "screen";
    await nextTick();
    expect([uiElements.has("monitor"), uiElements.get("screen")]).toEqual([false, wrapper.element]);
    const other = document.createElement("div");
    uiElements.set("screen", other);
    wrapper.unmount();
    expect(uiElements.get("screen")).toBe(other);
  });
});
