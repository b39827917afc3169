import { describe, expect, it } from "vitest";
import { deskStrips } from "../../../src/mix/desk_strips";
import type { ManifestClip, Mix, MixManifest } from "../../../src/mix/mix_records";
import { mixLanes, type LaneInputs } from "../../../src/views/mix/mix_lanes";

const clip = (line: string, role: string, stale = false): ManifestClip => ({
  line, take: `${line}_t1.wav`, file: `${line}.wav`, role, start: 48000, len: 24000, gain: 0, lane: [], fadeIn: 0, fadeOut: 0, stale,
});
const roles = [{ id: "r1", name: "Anna" }, { id: "r2", name: "Boris" }];
const lines = [
  { id: "L1", text: "", window: [25, 50] as [number, number], roleId: "r1" },
  { id: "L2", text: "", window: [50, 100] as [number, number], roleId: "r2" },
  { id: "L3", text: "", window: [100, 150] as [number, number], roleId: "r2" },
];

function inputs(mix: Mix, over: Partial<LaneInputs> = {}): LaneInputs {
  const manifest = {
    clips: [clip("L1", "r1"), clip("L2", "r2", true)], missing: ["L3"], stale: ["L2"],
    bed: { kind: "original", db: 0, mute: false, lane: [[0, 0], [48000, -12]] },
  } as unknown as MixManifest;
  return {
    roles, lines, fps: 25, mix, manifest, strips: deskStrips(roles, lines, mix, []), solo: [], pick: "clip:L1", shown: [], selected: null,
    bedPeaks: null, thumbs: null, waves: new Map([["L1.wav", [0.5]]]), ...over,
  };
}

describe("the mix desk's timeline lanes", () => {
  it("has a lane per role with its fresh clips and a warning over each line not processed, then the bed", () => {
    const lanes = mixLanes(inputs({ bed: { kind: "original" }, clips: { "L1_t1.wav": { db: -2, fadeIn: 4800, fadeOut: 0 } } }));
    expect(lanes.map((lane) => lane.id)).toEqual(["role:r1", "role:r2", "bed"]);
    const [anna, boris] = lanes;
    expect(anna.clips).toEqual([{ peaks: [0.5], id: "L1", at: 1, dur: 0.5, label: "L1", color: expect.any(String), dim: false, selected: true, shape: { db: -2, fadeIn: 0.1, fadeOut: 0 } }]);
    expect(boris.clips!.map((c) => [c.id, c.label, c.at, c.dur, c.warn])).toEqual([
      ["warn:L2", "L2 not processed", 2, 2, true],
      ["warn:L3", "L3 not processed", 4, 2, true],
    ]);
  });

  it("shows an envelope lane with points or when asked, the ducking as the bed's ghost, and no bed of none", () => {
    const mix: Mix = { bed: { kind: "original", duck: { on: true }, env: [[0, -3]] }, roles: { r1: { db: 0, mute: true, pan: 0, env: [[96000, -6]] } } };
    const lanes = mixLanes(inputs(mix, { shown: ["dialogue"], selected: { lane: "role:r1", index: 0 } }));
    expect(lanes.map((lane) => lane.id)).toEqual(["env:dialogue", "role:r1", "env:role:r1", "role:r2", "bed", "env:bed"]);
    expect(lanes[2].env).toEqual({ points: [[2, -6]], sel: 0 });
    expect(lanes[1].clips![0].dim).toBe(true);
    expect(lanes[5].env).toEqual({ points: [[0, -3]], sel: null, ghost: [[0, 0], [1, -12]] });
    expect(mixLanes(inputs({ bed: { kind: "none" } })).map((lane) => lane.id)).toEqual(["role:r1", "role:r2"]);
  });
});
