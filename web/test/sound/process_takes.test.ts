import { describe, expect, it } from "vitest";
import { normalise } from "../../src/model/recipe";
import { processPickedTakes, processResult, type ProcessParts } from "../../src/sound/process_takes";

function rig(process: ProcessParts["process"]) {
  const events: string[] = [];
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
    progressText: () => "processing the picked takes…",
  };
  return { parts, events };
}

describe("processing the picked takes", () => {
  it("keeps the answer's log and missing lines", async () => {
    const { parts, events } = rig(async () => ({ cues: [] as never, log: "3 cues", missing: ["L4"] }));
    expect(await processPickedTakes(parts)).toBe(true);
    expect(processResult).toMatchObject({ log: "3 cues", missing: ["L4"] });
    expect(events).toEqual(["busy", "flush", "idle", "forget", "refresh"]);
  });

  it("reports a failure with its text as the log and clears busy", async () => {
    const { parts, events } = rig(async () => {
      throw new Error("ffmpeg is missing");
    });
    expect(await processPickedTakes(parts)).toBe(false);
    expect(processResult.log).toBe("ffmpeg is missing");
    expect(events).toEqual(["busy", "flush", "idle", "forget", "refresh"]);
  });

  it("refuses while something else runs", async () => {
    const { parts, events } = rig(async () => ({ cues: [] as never, log: "", missing: [] }));
    expect(await processPickedTakes({ ...parts, refusal: () => "busy" })).toBe(false);
    expect(events).toEqual([]);
  });
});
