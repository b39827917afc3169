import { afterEach, describe, expect, it } from "vitest";
import { normalise, type OpenBundle } from "../../../src/state/project/open_project";
import { lineFreshKey } from "../../../src/model/line_fresh_key";
import { addLine, editLine, redo, refreshMediaLists, setWindow, store, undo } from "../../../src/state/project/project_store";
import { answerIpc } from "../../support/ipc";

function open(frames: number) {
  const bundle = {
    id: "p1", project: { title: "Сад", kind: "video", created: "" },
    script: { lines: [], roles: [], revisions: [] },
    film: { rate: { num: 25, den: 1 }, frames, timecode: "01:00:00:00" },
    state: { lines: {}, takes: {} }, mix: {}, rev: 1, takes: [], trash: [{ file: "L7-t1.wav", seconds: 1, n: 1 }], processed: [],
    cues: null, fresh: null, roomTone: null, picture: false, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = normalise(bundle);
  return store.project;
}

afterEach(() => (store.project = null));

describe("project store", () => {
  it("derives the rate and the clock of the film's timecode", () => {
    const project = open(250);
    expect([project.fps, project.frames, project.clock.origin, project.voiceLufs]).toEqual([25, 250, 90000, -16]);
  });

  it.each([
    ["in the middle", 100, [100, 150]],
    ["near the end", 240, [240, 250]],
    ["at the last frame: one frame", 249, [249, 250]],
    ["beyond the end: at the last frame", 400, [249, 250]],
  ])("a new line %s", (_name, frame, window) => {
    open(250);
    expect(addLine(frame)?.window).toEqual(window);
  });

  it("gives new lines ids past the trashed takes' lines", () => {
    open(250);
    expect(addLine(0)?.id).toBe("L8");
  });

  it("undoes and redoes a line edit, typing merging into one step", () => {
    const project = open(250);
    const line = addLine(0)!;
    editLine(line.id, { text: "До" });
    editLine(line.id, { text: "Добрий" });
    expect(project.script.lines[0].text).toBe("Добрий");
    undo();
    expect(store.project!.script.lines[0].text).toBe("");
    redo();
    expect(store.project!.script.lines[0].text).toBe("Добрий");
    undo();
    undo();
    expect(store.project!.script.lines).toEqual([]);
  });

  it("keeps each picked line's freshness key from the open, and takes it again when the media lists are read after a save", async () => {
    const project = open(250);
    project.script.lines.push({ id: "L1", text: "Сад", window: [25, 75] });
    project.state.lines.L1 = { star: "L1-t1.wav" };
    project.freshKeys = { L1: lineFreshKey(project.state, project.script.lines[0])! };
    const opened = project.freshKeys.L1;
    setWindow("L1", 25, 80);
    expect(project.freshKeys.L1).toBe(opened);
    expect(lineFreshKey(project.state, project.script.lines[0])).not.toBe(opened);
    const calls = answerIpc((call) =>
      call.name === "save_edit" ? { json: 2 } : { json: { takes: [], trash: [], processed: [], cues: null, roomTone: null, fresh: { L1: "abc" } } },
    );
    await refreshMediaLists();
    expect(calls.map((call) => call.name)).toEqual(["save_edit", "open_project"]);
    expect(project.freshKeys.L1).toBe(lineFreshKey(project.state, project.script.lines[0]));
    expect(project.fresh).toEqual({ L1: "abc" });
  });
});
