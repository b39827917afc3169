import { describe, expect, it } from "vitest";
import { newMeterSide } from "../../src/audio/meter_side";
import { bridgeShown, type BridgeFrame } from "../../src/components/meter_draw";
import { clipLampMs } from "../../src/components/meter_geometry";
import { RedrawGate } from "../../src/components/redraw_gate";
import { topShown, type TopScene } from "../../src/components/timeline/draw_top";
import type { LaneBox } from "../../src/components/timeline/geometry";
import type { Theme } from "../../src/components/timeline/theme";

// 600 px over 60 s: after the lane headers, well under 10 px per second.
function topScene(): { scene: TopScene; live: { segs: { at: number; peaks: number[] }[]; rec: boolean; label: string } } {
  const live = { segs: [{ at: 10, peaks: [0.1, 0.2] }], rec: true, label: "" };
  const boxes = [{ lane: { id: "rec", label: "Rec", h: 30, clips: [], live: () => live }, top: 20, height: 30 }] as unknown as LaneBox[];
  const scene: TopScene = {
    width: 600, height: 160, boxes, view: { width: 600, dur: 60, zoom: 0, scroll: 0 }, scrollY: 0, now: 10,
    show: null, readout: "", pointerX: 0, theme: {} as Theme,
  };
  return { scene, live };
}

describe("canvases drawn only when what they show changed", () => {
  it("the timeline's top layer: the playhead's pixel, a growing recording, a readout", () => {
    const { scene, live } = topScene();
    const gate = new RedrawGate();
    const steps: [string, () => void, boolean][] = [
      ["the first frame", () => {}, true],
      ["nothing changed", () => {}, false],
      ["the playhead moved within its pixel", () => (scene.now += 0.01), false],
      ["the playhead moved a pixel", () => (scene.now += 0.5), true],
      ["the recording grew", () => live.segs[0].peaks.push(0.3), true],
      ["a new segment began", () => live.segs.push({ at: 20, peaks: [] }), true],
      ["a drag's readout", () => (scene.readout = "+0.20 s"), true],
      ["the range being selected", () => (scene.show = { range: [1, 2], snap: null }), true],
    ];
    for (const [what, change, drawn] of steps) {
      change();
      expect(gate.changed(topShown(scene)), what).toBe(drawn);
    }
    gate.invalidate();
    expect(gate.changed(topShown(scene))).toBe(true);
  });

  it("the meter bridge: a new reading and the clip lamp going out, not time alone", () => {
    const frame: BridgeFrame = { width: 100, height: 400, input: newMeterSide(), output: newMeterSide(), voiceLufs: -16, now: 1000 };
    const gate = new RedrawGate();
    expect(gate.changed(bridgeShown(frame))).toBe(true);
    frame.now += 500;
    expect(gate.changed(bridgeShown(frame))).toBe(false);
    frame.input.peakDb = -12;
    frame.input.clipT = frame.now;
    expect(gate.changed(bridgeShown(frame))).toBe(true);
    frame.now += clipLampMs / 2;
    expect(gate.changed(bridgeShown(frame))).toBe(false);
    frame.now += clipLampMs;
    expect(gate.changed(bridgeShown(frame))).toBe(true);
    frame.output.m = -23;
    expect(gate.changed(bridgeShown(frame))).toBe(true);
  });
});
