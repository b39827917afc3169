import { mount } from "@vue/test-utils";
import { describe, expect, it } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../../src/directives/tip";
import ImportLines from "../../../src/views/script_import/ImportLines.vue";
import type { PlannedLine } from "../../../src/views/script_import/plan";

const planned = (n: number): PlannedLine[] =>
  Array.from({ length: n }, (_, i) => ({
    draft: { row: i, id: "", role: "", text: `Line ${i}`, note: "", source: "", pron: "", at: i, end: i + 1, style: "" },
    line: { id: `L${i}`, roleId: undefined, text: `Line ${i}`, window: [i * 25, i * 25 + 25] } as unknown as PlannedLine["line"],
    change: "new",
  }));

describe("the import sheet's line list", () => {
  it("draws only the rows in view of 5000 and follows the cursor to the end", { timeout: 60_000 }, async () => {
    const wrapper = mount(ImportLines, {
      attachTo: document.body,
      props: { lines: planned(5000), roleName: () => "", label: (frame: number) => String(frame) },
      global: { directives: { tip } },
    });
    expect(wrapper.findAll("li").length).toBeLessThan(60);
    expect(wrapper.get(".spacer").attributes("style")).toContain(`height: ${5000 * 28}px`);
    await wrapper.get("ol").trigger("keydown", { key: "End" });
    await wrapper.get("ol").trigger("scroll");
    await nextTick();
    expect(wrapper.get("li.cursor").attributes("data-index")).toBe("4999");
    expect(wrapper.get("ol").attributes("aria-activedescendant")).toBe("import-line-4999");
    wrapper.unmount();
  });
});
