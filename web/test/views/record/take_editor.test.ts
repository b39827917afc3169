import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import { tip } from "../../../src/directives/tip";
import { takeUrl } from "../../../src/playback/take_audio";
import { store } from "../../../src/state/project/project_store";
import { closeEditor, editor, edits, openEditor } from "../../../src/takes/editor";
import { setLang } from "../../../src/texts/text";
import TakeEditor from "../../../src/views/record/editor/TakeEditor.vue";
import { decodedOf, decodedTable, resetEngine } from "../../playback/fake_engine";
import { openTestProject } from "../../playback/project_fixture";
import "../../takes/takes_fixture";

const lines = [{ id: "L1", text: "Добрий вечір", window: [100, 150] as [number, number] }];

beforeEach(async () => {
  setLang("uk");
  resetEngine();
  openTestProject({ lines, takes: ["L1-t1.wav"] });
  decodedTable.set(takeUrl("p1", "L1-t1.wav"), decodedOf(4));
  await openEditor("L1-t1.wav");
});
afterEach(() => {
  closeEditor();
  store.project = null;
  setLang("en");
});

describe("the take editor's keys", () => {
  it("reads Ctrl+A, Ctrl+Z and Ctrl+Y by their keys under a Cyrillic layout, and keeps them from the window", async () => {
    const wrapper = mount(TakeEditor, { attachTo: document.body, global: { directives: { tip } } });
    const windowKeys = vi.fn();
    window.addEventListener("keydown", windowKeys);
    const press = async (code: string, key: string, more: KeyboardEventInit = {}) => {
      await wrapper.get("[data-test=take-editor]").trigger("keydown", { code, key, ...more });
      await nextTick();
    };
    await press("KeyA", "ф", { ctrlKey: true });
    expect(editor.sel).toEqual([0, 4]);
    await press("Delete", "Delete", { shiftKey: true });
    expect(edits()).toEqual([{ op: "mute", from: 0, to: 4 }]);
    await press("KeyZ", "я", { ctrlKey: true });
    expect(edits()).toEqual([]);
    await press("KeyY", "н", { ctrlKey: true });
    expect(edits()).toHaveLength(1);
    await press("KeyZ", "Я", { ctrlKey: true, shiftKey: true });
    expect(edits()).toHaveLength(1);
    expect(wrapper.get("[data-test=editor-count]").text()).toBe("1 правка");
    expect(windowKeys).not.toHaveBeenCalled();
    // Escape clears the selection and pick first, then closes.
    await press("Escape", "Escape");
    expect([editor.sel, editor.pick, editor.opened]).toEqual([null, null, "L1-t1.wav"]);
    await press("Escape", "Escape");
    expect(editor.opened).toBeNull();
    window.removeEventListener("keydown", windowKeys);
    wrapper.unmount();
  });
});
