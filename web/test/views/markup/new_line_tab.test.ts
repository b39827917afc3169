import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../../src/directives/tip";
import { actionOf } from "../../../src/keys/command_table";
import { normalise, type OpenBundle } from "../../../src/state/project/open_project";
import { store } from "../../../src/state/project/project_store";
import { setLang } from "../../../src/texts/text";
import MarkupView from "../../../src/views/markup/MarkupView.vue";

// The picture and the timeline are not what this looks at.
vi.mock("../../../src/views/markup/PicturePane.vue", () => ({ default: { render: () => null } }));
vi.mock("../../../src/views/markup/SpottingTimeline.vue", () => ({ default: { render: () => null } }));
vi.mock("../../../src/views/markup/transport", async (original) => ({ ...(await original<object>()), currentFrame: () => 100 }));

function open() {
  const bundle = {
    id: "p1", project: { title: "Сад", kind: "film", created: "" },
    script: { lines: [{ id: "L1", text: "Перший", window: [0, 50], roleId: "R1" }], roles: [{ id: "R1", name: "Анна" }], revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames: 1500, timecode: "00:00:00:00" },
    state: { lines: {}, takes: {} }, mix: {}, rev: 1, takes: [], trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: false, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
}

afterEach(() => {
  store.project = null;
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

describe("a new line in Spotting", () => {
  it("brings the line editor forward from the Roles tab", async () => {
    setLang("en");
    vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
    open();
    const view = mount(MarkupView, { attachTo: document.body, global: { directives: { tip } } });
    await view.find("[data-test=tab-roles]").trigger("click");
    expect(view.find("[data-test=line-editor]").exists()).toBe(false);
    actionOf("markup.add")!.run();
    await nextTick();
    expect(store.project!.script.lines).toHaveLength(2);
    expect(view.find("[data-test=tab-lines]").classes()).toContain("on");
    expect(view.find("[data-test=line-editor]").exists()).toBe(true);
    expect((view.find("[data-test=line-text]").element as HTMLTextAreaElement).value).toBe("");
    view.unmount();
  });
});
