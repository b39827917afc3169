import { describe, expect, it } from "vitest";
import { UndoHistory, type UndoDocs } from "../../../src/state/project/undo_history";

// A project of named values, each key a document.
function fakeProject(values: Record<string, number>) {
  const docs: UndoDocs = {
    snapshot: (key) => values[key],
    restore: (key, value) => (values[key] = value as number),
  };
  return { values, docs };
}

function setup() {
  let now = 0;
  const history = new UndoHistory(() => now);
  const owner = {};
  const project = fakeProject({ a: 0, b: 0 });
  history.reset(owner);
  const edit = (label: string, key: string, value: number, at: number) => {
    now = at;
    history.push(owner, label, [key], project.docs);
    project.values[key] = value;
  };
  return { history, owner, project, edit, undo: () => history.undo(owner, project.docs), redo: () => history.redo(owner, project.docs) };
}

describe("undo history", () => {
  it.each([
    // [times of three edits of one field, values left after each undo]
    ["two within 700 ms, the third 800 ms later", [0, 500, 1300], [2, 0]],
    ["each 700 ms apart", [0, 700, 1400], [2, 1, 0]],
    ["the window restarts with each merged push", [0, 600, 1200], [0]],
  ])("%s", (_name, times, afterUndos) => {
    const { edit, undo, project } = setup();
    times.forEach((at, i) => edit("text", "a", i + 1, at));
    for (const expected of afterUndos) {
      expect(undo()).toBe(true);
      expect(project.values.a).toBe(expected);
    }
    expect(undo()).toBe(false);
  });

  it("merges only equal labels and keys", () => {
    const { edit, undo, project } = setup();
    edit("text", "a", 1, 0);
    edit("text", "b", 1, 100);
    edit("role", "b", 2, 200);
    expect([undo(), project.values.b]).toEqual([true, 1]);
    expect([undo(), project.values.b]).toEqual([true, 0]);
    expect([undo(), project.values.a]).toEqual([true, 0]);
  });

  it("keeps 200 steps: after 201 edits the first cannot be undone", () => {
    const { edit, undo, project } = setup();
    for (let i = 1; i <= 201; i++) edit("text", "a", i, i * 1000);
    let steps = 0;
    while (undo()) steps++;
    expect(steps).toBe(200);
    expect(project.values.a).toBe(1);
  });

  it("redoes what was undone, and a new edit empties the redo stack", () => {
    const { history, owner, edit, undo, redo, project } = setup();
    edit("text", "a", 1, 0);
    edit("text", "a", 2, 1000);
    undo();
    expect(project.values.a).toBe(1);
    expect(redo()).toBe(true);
    expect(project.values.a).toBe(2);
    undo();
    // Undo ends the merge window: an equal push right after it is a step of its own.
    edit("text", "a", 5, 1001);
    expect(history.canRedo(owner)).toBe(false);
    expect([undo(), project.values.a]).toEqual([true, 1]);
  });

  it("does nothing for another project, and a push of another project empties it", () => {
    const { history, owner, edit, project } = setup();
    edit("text", "a", 1, 0);
    const other = {};
    expect(history.undo(other, project.docs)).toBe(false);
    expect(history.canUndo(other)).toBe(false);
    history.push(other, "text", ["a"], project.docs);
    expect(history.canUndo(owner)).toBe(false);
    expect(history.undo(owner, project.docs)).toBe(false);
    expect(history.canUndo(other)).toBe(true);
  });
});
