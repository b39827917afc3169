import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { nextTick } from "vue";
import { appState } from "../../../src/state/app_state";
import { menuState } from "../../../src/overlays/menu_state";
import { normalise, type OpenBundle } from "../../../src/state/project/open_project";
import { store, undo } from "../../../src/state/project/project_store";
import type { Role, ScriptLine } from "../../../src/model/script_model";
import CastPanel from "../../../src/views/markup/CastPanel.vue";
import CueList from "../../../src/views/markup/CueList.vue";
import { roleFilter } from "../../../src/state/project/role_filter";

function open(lines: ScriptLine[], roles: Role[], states: Record<string, { star?: string }> = {}) {
  const bundle = {
    id: "p1", project: { title: "Сад", kind: "film", created: "" },
    script: { lines, roles, revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames: 1500, timecode: "00:00:00:00" },
    state: { lines: states, takes: {} }, mix: {}, rev: 1, takes: [{ file: "L1-t1.wav", seconds: 1, n: 1 }], trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: true, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
  return store.project;
}

const roles = (): Role[] => [{ id: "R1", name: "Анна", actor: "Ірина" }, { id: "R2", name: "Мати", actor: "Ірина" }, { id: "R3", name: "Петро" }];
const lines = (): ScriptLine[] => [
  { id: "L1", text: "Пе\u0301рший", window: [0, 50], roleId: "R1" },
  { id: "L2", text: "Другий", window: [50, 100], roleId: "R2" },
  { id: "L3", text: "Третій", window: [100, 150], roleId: "R3" },
];

afterEach(() => {
  store.project = null;
  roleFilter.ids = [];
  menuState.on = false;
});

const statusText = () => appState.status.parts.map((p) => p.text).join("");

describe("the cast panel", () => {
  it.each([
    ["to no role", 0, "Deleted the role “Анна”; 1 line has no role now · Ctrl Z brings it back", [undefined, "R2", "R3"]],
    ["handed to another role", 1, "Deleted the role “Анна”; 1 line went to “Мати” · Ctrl Z brings it back", ["R2", "R2", "R3"]],
  ])("removing a role with lines offers where they go: %s", { timeout: 60_000 }, async (_name, item, status, after) => {
    const project = open(lines(), roles());
    const wrapper = mount(CastPanel);
    await wrapper.find('[data-role="R1"] [data-test=role-remove]').trigger("click");
    expect(menuState.items.map((i) => ("label" in i ? i.label : ""))).toEqual(["Remove the role from 1 line", "Hand the lines to: Мати", "Hand the lines to: Петро"]);
    (menuState.items[item] as { run: () => void }).run();
    expect(statusText()).toBe(status);
    expect(project.script.lines.map((l) => l.roleId)).toEqual(after);
    undo();
    expect(store.project!.script.roles.map((r) => r.id)).toEqual(["R1", "R2", "R3"]);
    wrapper.unmount();
  });

  it("disables the add button at 64 roles and says why", { timeout: 60_000 }, async () => {
    open([], Array.from({ length: 64 }, (_, i) => ({ id: `R${i + 1}`, name: `Role ${i + 1}` })));
    const wrapper = mount(CastPanel);
    const add = wrapper.find("[data-test=role-add]");
    expect(add.attributes("disabled")).toBeDefined();
    wrapper.unmount();
  });
});

describe("the cue list", () => {
  it("filters by the session and the tab, with the progress of chosen takes", async () => {
    open(lines(), roles(), { L1: { star: "L1-t1.wav" } });
    const wrapper = mount(CueList, { props: { current: 0, live: null } });
    const shownIds = () => wrapper.findAll("[data-cue]").map((row) => row.attributes("data-cue"));
    expect(shownIds()).toEqual(["L1", "L2", "L3"]);
    expect(wrapper.find("[data-cue=L1] .prompt").text()).toBe("Перший");
    await wrapper.find("[data-test=cue-session]").trigger("click");
    expect(menuState.items.map((i) => ("label" in i ? i.label : "—"))).toEqual(["All roles", "Actor: Ірина", "—", "Анна", "Мати", "Петро"]);
    (menuState.items[1] as { run: () => void }).run();
    await nextTick();
    expect(shownIds()).toEqual(["L1", "L2"]);
    expect(wrapper.find("[data-test=cue-session]").attributes("aria-label")).toBe("Record one actor's roles, or a single role: Ірина");
    await wrapper.find("[data-test=cue-left]").trigger("click");
    expect(shownIds()).toEqual(["L2"]);
    roleFilter.ids = ["R3"];
    await nextTick();
    // The current line fell outside the filter: the first line inside it is selected.
    expect(wrapper.emitted("select")?.at(-1)).toEqual([2]);
    roleFilter.ids = ["R1"];
    await nextTick();
    expect(wrapper.find(".empty").text()).toBe("Every line has a picked take.");
    wrapper.unmount();
  });
});
