import { afterEach, describe, expect, it, vi } from "vitest";
import { normalise } from "../../src/model/recipe";
import { appState } from "../../src/state/app_state";
import { normalise as openBundle, type OpenBundle } from "../../src/state/project/open_project";
import { store, undo } from "../../src/state/project/project_store";
import {
  abTake, editedSettings, referenceCandidates, resetScope, sameAsAll, scope, setParams, setReference, wireSoundStores,
} from "../../src/sound/voice_edits";
import { windowState } from "../support/window_state";

wireSoundStores(windowState);

function open() {
  const bundle = {
    id: "p1", project: { title: "T", kind: "video", created: "" },
    script: {
      lines: [
        { id: "L1", window: [0, 50], text: "a", roleId: "R1" },
        { id: "L2", window: [60, 90], text: "b", roleId: "R1" },
        { id: "L3", window: [100, 150], text: "c" },
      ],
      roles: [{ id: "R1", name: "Ann" }], revisions: [],
    },
    film: { rate: { num: 25, den: 1 }, frames: 1000 },
    state: {
      lines: { L1: { star: "L1-t2.wav" }, L2: { star: "L2-t1.wav" } },
      takes: { "L1-t2.wav": { created: "2026-01-02" }, "L2-t1.wav": { created: "2026-01-03" } },
      fx: { v: 3, gate: 50 },
    },
    mix: {}, rev: 1,
    takes: ["L1-t1.wav", "L1-t2.wav", "L2-t1.wav", "L3-t1.wav"].map((file) => ({ file, seconds: 1, n: 1 })),
    trash: [], processed: [], cues: null, fresh: null, roomTone: null, picture: false, exchange: null, original: null,
  } as unknown as OpenBundle;
  store.project = openBundle(bundle);
  appState.lineIx = 0;
  appState.selTake = null;
  resetScope();
  return store.project;
}

afterEach(() => {
  store.project = null;
  vi.restoreAllMocks();
});

describe("voice edits", () => {
  it("compares the picked take of the Record view's line unless one was chosen", () => {
    const project = open();
    expect(abTake(project)).toBe("L1-t2.wav");
    scope.chosen = "L3-t1.wav";
    expect(abTake(project)).toBe("L3-t1.wav");
    scope.chosen = "gone.wav";
    appState.lineIx = 2;
    appState.selTake = "L1-t1.wav";
    expect(abTake(project)).toBe("L1-t1.wav");
  });

  it("the first edit of a role makes its own sound from the shared one; Same as all drops it", () => {
    const project = open();
    scope.role = true;
    expect(editedSettings(project).gate).toBe(50);
    setParams({ warmth: 60 });
    expect(project.state.roleFx).toEqual({ R1: normalise({ v: 3, gate: 50, warmth: 60 }) });
    expect(normalise(project.state.fx).warmth).toBe(10);
    sameAsAll();
    expect(project.state.roleFx).toEqual({});
    expect(editedSettings(project).warmth).toBe(10);
    undo();
    expect(editedSettings(project).warmth).toBe(60);
  });

  it("two quick moves of one slider are one undo step", () => {
    const project = open();
    const now = vi.spyOn(performance, "now");
    now.mockReturnValue(10_000);
    setParams({ gate: 60 });
    now.mockReturnValue(10_400);
    setParams({ gate: 70 });
    now.mockReturnValue(12_000);
    setParams({ gate: 80 });
    undo();
    expect(editedSettings(project).gate).toBe(70);
    undo();
    expect(editedSettings(project).gate).toBe(50);
    expect(project.state.fx).toEqual({ v: 3, gate: 50 });
  });

  it("offers the role's picked takes newest first as references", () => {
    const project = open();
    expect(referenceCandidates(project, "R1", "L1-t1.wav")).toEqual(["L1-t1.wav", "L2-t1.wav", "L1-t2.wav"]);
    setReference("R1", "L1-t2.wav");
    expect(project.state.refs).toEqual({ R1: "L1-t2.wav" });
    expect(referenceCandidates(project, "R1", "L1-t2.wav")).toEqual(["L1-t2.wav", "L2-t1.wav"]);
    setReference("R1", null);
    expect(project.state.refs).toEqual({});
  });
});
