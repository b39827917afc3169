import { describe, expect, it } from "vitest";
import { normalise } from "../../src/model/recipe";
import { processPickedTakes, processResult, type ProcessParts } from "../../src/sound/process_takes";

function rig(process: ProcessParts["process"]) {
  const events: string[] = [];
  const notes: string[] = [];
  const project = { id: "p1" };
  const parts: ProcessParts = {
    refusal: () => "",
    project: () => project,
    setBusy: (busy) => events.push(busy ? "busy" : "idle"),
    flush: async () => void events.push("flush"),
    process,
    sharedFx: () => normalise(null),
    forgetProcessed: () => void events.push("forget"),
    refresh: async () => void events.push("refresh"),
    errorText: (failure) => (failure as Error).message,
    note: (line) => void notes.push(line),
  };
  return { parts, events, notes };
}

describe("processing the picked takes", () => {
  it("puts the answer's log in the session log and keeps the missing lines", async () => {
    const long = "x".repeat(2500);
    const { parts, events, notes } = rig(async () => ({ cues: [] as never, log: `L1: loudnorm=I=-16\n\n{"json":1}\n${long}`, missing: ["L4"] }));
    expect(await processPickedTakes(parts)).toBe(true);
    expect(processResult).toMatchObject({ failure: "", missing: ["L4"] });
    expect(notes).toEqual(["L1: loudnorm=I=-16", '{"json":1}', "x".repeat(2000)]);
    expect(events).toEqual(["busy", "flush", "idle", "forget", "refresh"]);
  });

  it("keeps a failure in the user's words and clears busy", async () => {
    const { parts, events, notes } = rig(async () => {
      throw new Error("ffmpeg is missing");
    });
    expect(await processPickedTakes(parts)).toBe(false);
    expect(processResult.failure).toBe("ffmpeg is missing");
    expect(notes).toEqual([]);
    expect(events).toEqual(["busy", "flush", "idle", "forget", "refresh"]);
  });

  it("refuses while something else runs", async () => {
    const { parts, events } = rig(async () => ({ cues: [] as never, log: "", missing: [] }));
    expect(await processPickedTakes({ ...parts, refusal: () => "busy" })).toBe(false);
    expect(events).toEqual([]);
  });
});
