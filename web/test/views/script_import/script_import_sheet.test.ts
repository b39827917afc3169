// The script import sheet mounted over previews shaped as the native readers give them.
import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { trap } from "../../../src/directives/focus_trap";
import { tip } from "../../../src/directives/tip";
import { setLang } from "../../../src/texts/text";
import ScriptImport from "../../../src/views/script_import/ScriptImport.vue";
import { openSheet, plan, sheet, type ScriptPreview } from "../../../src/views/script_import/script_sheet";
import { openTestProject } from "../../playback/project_fixture";

const cleaned = { tags: 0, drawings: 0, comments: 0 };
// The subtitle readers put their own header row first; a spreadsheet's first row is the user's.
const previews: [string, ScriptPreview, boolean][] = [
  ["SRT", { name: "a.srt", format: "srt", encoding: "utf-8", cleaned, rows: [["Start", "End", "Text"], ["00:00:01,000", "00:00:02,000", "Hi."], ["00:00:03,000", "00:00:04,000", "Bye."]] }, false],
  ["WebVTT", { name: "a.vtt", format: "vtt", encoding: "utf-8", cleaned, rows: [["Start", "End", "Role", "Text"], ["00:01.000", "00:02.000", "Ann", "Hi."], ["00:03.000", "00:04.000", "Bo", "Bye."]] }, false],
  ["ASS", { name: "a.ass", format: "ass", encoding: "utf-8", cleaned, rows: [["Start", "End", "Text", "Style"], ["0:00:01.00", "0:00:02.00", "Hi.", "Default"], ["0:00:03.00", "0:00:04.00", "Bye.", "Default"]] }, false],
  ["CSV", { name: "a.csv", format: "csv", encoding: "utf-8", cleaned, rows: [["№", "Текст"], ["1", "Hi."], ["2", "Bye."]] }, true],
];

describe("the script import sheet", () => {
  let wrapper: ReturnType<typeof mount> | null = null;
  afterEach(() => {
    wrapper?.unmount();
    wrapper = null;
    sheet.preview = null;
    document.body.replaceChildren();
  });

  it.each(previews)("%s: the column-names choice is offered only where the first row is the file's own", (_, preview, offered) => {
    setLang("en");
    openTestProject({ lines: [] });
    openSheet(preview);
    wrapper = mount(ScriptImport, { attachTo: document.body, global: { directives: { tip, trap } } });
    expect(wrapper.find("[data-test=header]").exists()).toBe(offered);
    // Either way the header row names the columns and becomes no line.
    expect(sheet.header).toBe(true);
    expect(plan.value?.planned.map((line) => line.line.text)).toEqual(["Hi.", "Bye."]);
  });
});
