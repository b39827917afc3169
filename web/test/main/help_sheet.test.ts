import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import HelpSheet from "../../src/main/frame/HelpSheet.vue";
import { tip } from "../../src/directives/tip";
import { bindKey } from "../../src/keys/bindings";
import { commandById } from "../../src/keys/command_table";
import { appState } from "../../src/state/app_state";
import { prefs } from "../../src/state/prefs";

afterEach(() => {
  prefs.keys = {};
  appState.editingKeys = false;
  document.body.innerHTML = "";
});

const mountSheet = () => mount(HelpSheet, { attachTo: document.body, global: { directives: { tip } } });
const rowText = (wrapper: ReturnType<typeof mountSheet>, id: string) => wrapper.find(`[data-command='${id}']`).text();

describe("the keys sheet", () => {
  it("shows the ratings as one row until one rating key changes", { timeout: 60_000 }, async () => {
    const wrapper = mountSheet();
    expect(rowText(wrapper, "rate")).toBe("Take rating1…5");
    expect(wrapper.find("[data-command='rec.rate.1']").exists()).toBe(false);
    expect(rowText(wrapper, "role")).toBe("Line role0…9");
    bindKey(commandById.get("rec.rate.2")!, "Shift+Digit2");
    await nextTick();
    expect(wrapper.find("[data-command='rate']").exists()).toBe(false);
    expect(rowText(wrapper, "rec.rate.2")).toBe("Rating 22Shift 2");
    expect(rowText(wrapper, "app.keys")).toBe("Change shortcutsnone");
    wrapper.unmount();
  });

  it("captures a key in editing mode, ignoring Tab and modifiers; Escape cancels", { timeout: 60_000 }, async () => {
    const wrapper = mountSheet();
    await wrapper.get("[data-test=keys-edit]").trigger("click");
    await wrapper.get("[data-command='rec.short'] [data-test=keys-add]").trigger("click");
    const press = (init: KeyboardEventInit) => document.body.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
    press({ code: "Tab", key: "Tab" });
    press({ code: "ShiftLeft", key: "Shift", shiftKey: true });
    await nextTick();
    expect(wrapper.find("[data-test=keys-press]").exists()).toBe(true);
    press({ code: "KeyJ", key: "j" });
    await nextTick();
    expect(prefs.keys["rec.short"]).toEqual(["KeyV", "KeyJ"]);
    await wrapper.get("[data-command='rec.short'] [data-test=keys-add]").trigger("click");
    press({ code: "Escape", key: "Escape" });
    await nextTick();
    expect(wrapper.find("[data-test=keys-press]").exists()).toBe(false);
    expect(prefs.keys["rec.short"]).toEqual(["KeyV", "KeyJ"]);
    wrapper.unmount();
  });
});
