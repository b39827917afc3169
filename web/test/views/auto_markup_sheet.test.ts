// The Auto spotting sheet mounted over answers recorded from the native model-list and
// markup tests: the packs a run needs, the run, the review and applying it; a failed job.
import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../src/directives/tip";
import { trap } from "../../src/directives/focus_trap";
import { store } from "../../src/state/project/project_store";
import AutoMarkup from "../../src/views/markup/auto_markup/AutoMarkup.vue";
import { autoMarkup, openAutoMarkup } from "../../src/views/markup/auto_markup/auto_markup_state";
import { ipcAnswer } from "../fixtures/native_answers";
import { answerIpc, settle } from "../support/ipc";
import { openTestProject } from "../playback/project_fixture";

async function sheet(markup: string) {
  answerIpc((call) => (call.name === "auto_models" ? ipcAnswer("auto_models_turbo") : call.name === "auto_markup" ? ipcAnswer(markup) : { json: null }));
  openTestProject({ lines: [], roles: [{ id: "R1", name: "Ann" }] });
  Object.assign(autoMarkup, { draft: null, project: "", error: "", busy: null, options: { language: null, translate: true, model: "turbo", speakers: null } });
  openAutoMarkup();
  const wrapper = mount(AutoMarkup, { attachTo: document.body, global: { directives: { tip, trap } } });
  await settle();
  return wrapper;
}

const texts = (wrapper: Awaited<ReturnType<typeof sheet>>, css: string) => wrapper.findAll(css).map((el) => el.text());

describe("the Auto spotting sheet", () => {
  afterEach(() => document.body.replaceChildren());

  it("names the missing translation pack, then runs without translation and applies the draft", async () => {
    const wrapper = await sheet("auto_markup_two_bands");
    expect(texts(wrapper, "[data-test=auto-pack]")).toEqual(["Recognition · 911 MB · ready", "Draft translation · 1.7 GB · 1.7 GB missing"]);
    expect(wrapper.get("[data-test=auto-run]").attributes("disabled")).toBeDefined();
    await wrapper.get("input[type=checkbox]").setValue(false);
    expect(wrapper.find("[data-test=auto-models]").exists()).toBe(false);
    await wrapper.get("[data-test=auto-run]").trigger("click");
    await settle();
    await nextTick();
    const review = wrapper.get("[data-test=auto-review]").text();
    expect(review).toContain("Draft · german");
    expect(review).toContain("2 lines · 2 speakers");
    expect(wrapper.get("[data-test=auto-plan]").text()).toBe("+ 2 · − 0 · total 2 · new roles 1");
    expect(wrapper.get("[data-test=auto-run]").text()).toBe("Run again");
    await wrapper.get("[data-test=auto-apply]").trigger("click");
    expect(store.project!.script.lines.map((l) => [l.text, l.roleId])).toEqual([["Hi.", "R1"], ["Yes.", "R2"]]);
    expect(store.project!.script.roles.map((r) => r.name)).toEqual(["Ann", "Speaker 2"]);
    expect(autoMarkup.open).toBe(false);
    wrapper.unmount();
  });

  it("shows a failed job inside the sheet and keeps no draft", async () => {
    const wrapper = await sheet("auto_markup_ABrokenConfigurationFailsTheJob");
    await wrapper.get("input[type=checkbox]").setValue(false);
    await wrapper.get("[data-test=auto-run]").trigger("click");
    await settle();
    await nextTick();
    expect(wrapper.get("[data-test=auto-error]").text()).toMatch(/^Translation failed/);
    expect(wrapper.find("[data-test=auto-review]").exists()).toBe(false);
    wrapper.unmount();
  });
});
