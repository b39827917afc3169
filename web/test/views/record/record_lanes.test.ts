import { describe, expect, it } from "vitest";
import type { Lane, Still } from "../../../src/components/timeline/types";
import type { Role, ScriptLine } from "../../../src/model/script_model";
import { roleColour } from "../../../src/views/markup/spotting_state";
import { recordLanes, type LaneInputs, type TakeOnShow } from "../../../src/views/record/record_lanes";

const roles: Role[] = [{ id: "R1", name: "Анна" }, { id: "R2", name: "Петро" }];
const lines: ScriptLine[] = [
  { id: "L1", text: "Один", window: [0, 50], roleId: "R1" },
  { id: "L2", text: "Два", window: [50, 100], roleId: "R2" },
  { id: "L3", text: "Три", window: [100, 125] },
];
const still = { t: 1, img: { width: 96, height: 54 } } as unknown as Still;
const take = (n: number, extra: Partial<TakeOnShow> = {}): TakeOnShow => ({ file: `L1-t${n}.wav`, n, at: 0.2, dur: 1.5, syncWarn: false, ...extra });

function inputs(extra: Partial<LaneInputs> = {}): LaneInputs {
  return {
    lines, roles: [], fps: 25, currentId: "L1", selectedIds: new Set(), pickedLines: new Set(), usable: () => true,
    thumbs: null, bed: null, voices: [], comp: null, live: null, takes: [], pickedTake: null, selectedTake: null, ...extra,
  };
}
const ids = (lanes: Lane[]) => lanes.map((lane) => lane.id);
const laneOf = (lanes: Lane[], id: string) => lanes.find((lane) => lane.id === id)!;

describe("the record timeline's lanes", () => {
  it.each([
    ["the lines and the voices without a cast", {}, ["lines:", "voices:"], ["Lines", "Voices"]],
    ["one line lane per role and one without a role", { roles }, ["lines:R1", "lines:R2", "lines:none", "voices:R1", "voices:R2", "voices:none"], ["Анна", "Петро", "No role", "Voices · Анна", "Voices · Петро", "Voices · No role"]],
    ["the picture first when it has stills, the bed after the lines", { thumbs: [still], bed: new Float32Array(400) }, ["pic", "lines:", "bed", "voices:"], ["Picture", "Lines", "Bed", "Voices"]],
    ["a comp lane only with a draft", { comp: [{ id: "p1", take: 2, at: 1, dur: 0.5 }] }, ["lines:", "voices:", "comp"], ["Lines", "Voices", "Comp"]],
    ["the live lane of a rehearsal", { live: { take: null, segments: () => null } }, ["lines:", "voices:", "live"], ["Lines", "Voices", "Rehearsal"]],
    ["the live lane of a kept pass", { live: { take: 7, segments: () => null } }, ["lines:", "voices:", "live"], ["Lines", "Voices", "Take 7"]],
  ] as const)("%s", (_name, extra, wantedIds, labels) => {
    const lanes = recordLanes(inputs(extra as Partial<LaneInputs>));
    expect(ids(lanes)).toEqual(wantedIds);
    expect(lanes.map((lane) => lane.label)).toEqual(labels);
  });

  it("gives the lanes their heights and the bed its duration from 200 peaks a second", () => {
    const lanes = recordLanes(inputs({ thumbs: [still], bed: new Float32Array(1000), comp: [], live: { take: 1, segments: () => null }, takes: [take(1)] }));
    expect(lanes.map((lane) => [lane.id, lane.h])).toEqual([["pic", 34], ["lines:", 22], ["bed", 26], ["voices:", 26], ["comp", 30], ["live", 30], ["take:L1-t1.wav", 30]]);
    expect(laneOf(lanes, "bed").waveDur).toBe(5);
  });

  it("marks each line: picked, selected as current or in the selection, dimmed when not usable, coloured by role", () => {
    const lanes = recordLanes(inputs({ roles, currentId: "L1", selectedIds: new Set(["L2"]), pickedLines: new Set(["L2"]), usable: (line) => line.roleId === "R1" }));
    const clips = lanes.filter((lane) => lane.id.startsWith("lines:")).flatMap((lane) => lane.clips!);
    expect(clips.map((clip) => [clip.label, clip.selected, clip.dim, clip.color])).toEqual([
      ["L1", true, false, roleColour(roles, "R1")],
      ["✓ L2", true, true, roleColour(roles, "R2")],
      ["L3", false, true, roleColour(roles, undefined)],
    ]);
    expect(clips[0]).toMatchObject({ at: 0, dur: 2 });
  });

  it("colours the other voices: draft voices, by role, else green; all dimmed in their role's lane", () => {
    const voices = [{ lineId: "L1", at: 0, dur: 1, kind: "ai" }, { lineId: "L2", at: 2, dur: 1, kind: "take" }, { lineId: "L3", at: 4, dur: 1, kind: "cue" }];
    const lanes = recordLanes(inputs({ roles, voices }));
    expect(laneOf(lanes, "voices:R1").clips!.map((c) => [c.id, c.color, c.dim])).toEqual([["L1", "#6d6a86", true]]);
    expect(laneOf(lanes, "voices:R2").clips!.map((c) => [c.id, c.color])).toEqual([["L2", roleColour(roles, "R2")]]);
    expect(laneOf(lanes, "voices:none").clips!.map((c) => [c.id, c.color])).toEqual([["L3", "#5f9a78"]]);
    // Without a cast a voice has no role colour.
    expect(recordLanes(inputs({ voices })).find((lane) => lane.id === "voices:")!.clips!.map((c) => c.color)).toEqual(["#6d6a86", "#5f9a78", "#5f9a78"]);
  });

  it("shows at most six takes, newest first, the picked one gold with a check, the selected one selected, a sync warning marked", () => {
    const takes = [1, 2, 3, 4, 5, 6, 7, 8].map((n) => take(n, { syncWarn: n === 5 }));
    const lanes = recordLanes(inputs({ takes, pickedTake: "L1-t7.wav", selectedTake: "L1-t8.wav" })).filter((lane) => lane.id.startsWith("take:"));
    expect(lanes.map((lane) => lane.label)).toEqual(["Take 8", "Take 7", "Take 6", "Take 5", "Take 4", "Take 3"]);
    expect(lanes.map((lane) => lane.clips![0]).map((c) => [c.label, c.color, c.selected, c.warn, c.drag])).toEqual([
      ["8", "#7d8a99", true, false, "move"],
      ["✓ 7", "#c99a3a", false, false, "move"],
      ["6", "#7d8a99", false, false, "move"],
      ["5", "#7d8a99", false, true, "move"],
      ["4", "#7d8a99", false, false, "move"],
      ["3", "#7d8a99", false, false, "move"],
    ]);
    expect(lanes[0].clips![0]).toMatchObject({ id: "L1-t8.wav", at: 0.2, dur: 1.5 });
  });

  it("labels comp phrases with their take numbers and lets them be dragged as windows", () => {
    const [comp] = recordLanes(inputs({ comp: [{ id: "p1", take: 2, at: 1, dur: 0.5 }, { id: "p2", take: 4, at: 1.5, dur: 0.7 }] })).filter((lane) => lane.id === "comp");
    expect(comp.clips!.map((c) => [c.label, c.color, c.drag])).toEqual([["2", "#6aa8f0", "window"], ["4", "#6aa8f0", "window"]]);
  });
});
