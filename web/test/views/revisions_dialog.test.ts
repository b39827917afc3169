// The revisions dialog's conform applied to the open project as one undo step, undone when
// its save fails, and the failures of the EDL and the report on their tab's line.
import { beforeEach, describe, expect, it } from "vitest";
import { appState } from "../../src/state/app_state";
import { store, undo } from "../../src/state/project/project_store";
import { applyConform, conformPlan, loadReport, readEdl, revisions } from "../../src/views/markup/revisions/revisions_state";
import { answerIpc, type Answer, type Call } from "../support/ipc";
import { openTestProject } from "../playback/project_fixture";

const statusText = () => appState.status.parts.map((part) => part.text).join("");

function open(answers: (call: Call) => Answer = () => ({ json: null })): Call[] {
  const calls = answerIpc(answers);
  openTestProject({
    lines: [{ id: "L1", text: "a", window: [100, 150] }, { id: "L2", text: "b", window: [500, 540] }, { id: "L3", text: "c", window: [900, 950] }],
    takes: ["L1-t1.wav", "L3-t1.wav"],
    state: { lines: { L2: { status: "todo" } }, takes: { "L1-t1.wav": { filmStart: 4, measured: 3.98 }, "L3-t1.wav": { filmStart: 36 } } },
  });
  Object.assign(revisions, { ranges: [{ from: 0, to: 300, shift: 50 }, { from: 800, to: 1000, shift: -25 }], edl: true, from: "cut2.edl", error: "", busy: false });
  return calls;
}

describe("applying a conform", () => {
  beforeEach(() => appState.status.parts.splice(0));

  it("moves, drops and marks lines, moves their takes, logs the revision, saves, and undoes whole", async () => {
    const calls = open();
    expect(conformPlan.value?.counts).toMatchObject({ moved: 2, takes: 2, removed: 1 });
    await applyConform();
    const project = store.project!;
    expect(project.script.lines.map((l) => [l.id, l.window, l.rev, l.was?.window])).toEqual([["L1", [150, 200], 1, [100, 150]], ["L3", [875, 925], 1, [900, 950]]]);
    expect(project.script.revisions).toMatchObject([{ rev: 1, kind: "conform", from: "cut2.edl", added: 0, changed: 2, removed: 1 }]);
    expect(project.state.takes["L1-t1.wav"]).toEqual({ filmStart: 6, measured: 5.98 });
    expect(project.state.takes["L3-t1.wav"]).toEqual({ filmStart: 35 });
    expect(project.state.lines.L2).toBeUndefined();
    expect(calls.filter((c) => c.name === "save_edit")).toHaveLength(1);
    expect(statusText()).toBe("Conformed: moved 2 lines and 2 takes.");
    expect(revisions.ranges).toEqual([]);
    undo();
    expect(project.script.lines.map((l) => [l.id, l.window])).toEqual([["L1", [100, 150]], ["L2", [500, 540]], ["L3", [900, 950]]]);
    expect(project.script.revisions).toEqual([]);
    expect(project.state.takes["L1-t1.wav"]).toEqual({ filmStart: 4, measured: 3.98 });
    expect(project.state.lines.L2).toEqual({ status: "todo" });
  });

  it("undoes itself when its save fails and says so on the tab", async () => {
    open((call) => (call.name === "save_edit" ? { status: 400, json: { code: "io", params: { detail: "disk full" } } } : { json: null }));
    await applyConform();
    expect(store.project!.script.lines.map((l) => l.window)).toEqual([[100, 150], [500, 540], [900, 950]]);
    expect(store.project!.state.takes["L1-t1.wav"].filmStart).toBe(4);
    expect(revisions.error).toMatch(/^The conform wasn't saved: /);
    expect(revisions.ranges).toHaveLength(2);
  });

  it("shows a list it cannot read, and a report that was not built, on the tab's line", async () => {
    open((call) =>
      call.name === "read_edl" ? { status: 400, json: { code: "edl.speed", params: { event: 7 } } } : call.name === "session_report" ? { status: 400, json: { code: "io", params: { detail: "gone" } } } : { json: null },
    );
    revisions.ranges = [];
    await readEdl();
    expect(revisions.error).toBe("Event 7: the new cut plays it at another length (a speed change); this conform isn't supported");
    expect(revisions.ranges).toEqual([]);
    await loadReport();
    expect(revisions.error).toMatch(/^The report wasn't built: /);
  });
});
