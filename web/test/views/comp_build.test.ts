// The comp draft of the current line: phrases added from takes, shown only for its line, and
// a failed render that keeps the draft.
import { beforeEach, describe, expect, it } from "vitest";
import { appState } from "../../src/state/app_state";
import { addToComp, buildComp, comp, compPhrases } from "../../src/views/record/proof/comp_state";
import { answerIpc } from "../support/ipc";
import { openTestProject } from "../playback/project_fixture";

const statusText = () => appState.status.parts.map((part) => part.text).join("");

describe("the comp draft", () => {
  beforeEach(() => {
    openTestProject({ lines: [{ id: "L1", text: "a", window: [50, 150] }, { id: "L2", text: "b", window: [200, 250] }], takes: ["L1-t1.wav", "L1-t2.wav"] });
    Object.assign(comp, { line: "", segs: [], sel: null, busy: false });
  });

  it("belongs to the line it was made on, and restarts on another", () => {
    addToComp("L1-t1.wav", 2, 3, 2.5, 3.5);
    expect(compPhrases()).toEqual([{ take: "L1-t1.wav", from: 0.5, to: 1.5, at: 2.5 }]);
    appState.lineIx = 1;
    expect(compPhrases()).toBeNull();
    addToComp("L2-t1.wav", 8, 2, 8, 9);
    expect(comp.line).toBe("L2");
    expect(comp.segs).toHaveLength(1);
  });

  it("keeps the draft when the render fails and says why", async () => {
    const calls = answerIpc((call) => (call.name === "render_comp" ? { status: 400, json: { code: "comp.beyondEnd", params: { from: 1, to: 9, take: 2, seconds: 3 } } } : { json: null }));
    addToComp("L1-t1.wav", 2, 3, 2.5, 3.5);
    addToComp("L1-t2.wav", 2, 3, 3, 4);
    await buildComp();
    expect(calls.find((c) => c.name === "render_comp")?.json).toEqual({
      id: "p1", line: "L1", origin: 2.5, parts: [],
      recipe: [{ take: "L1-t1.wav", from: 0.5, to: 1, at: 0, fade: 0.012 }, { take: "L1-t2.wav", from: 1, to: 2, at: 0.5, fade: 0.012 }],
    });
    expect(statusText()).toBe("The comp couldn't be rendered: The piece 1…9 runs past the end of take 2 (3 s)");
    expect(comp.segs).toHaveLength(2);
    expect(comp.busy).toBe(false);
  });
});
