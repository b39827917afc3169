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

  it("the meter bridge: a reading that moves a pixel and the clip lamp going out, not time alone", () => {
    // 388 px of bar for 60 dB: about 6.5 px a dB.
    const frame: BridgeFrame = { width: 100, height: 400, input: newMeterSide(), output: newMeterSide(), voiceLufs: -16, now: 1000 };
    const gate = new RedrawGate();
    // Shown and drawn first, so that the step's own change is what the gate judges.
    const from = (set: () => void) => {
      set();
      gate.changed(bridgeShown(frame));
    };
    const steps: [string, () => void, boolean][] = [
      ["the first frame", () => {}, true],
      ["time alone", () => (frame.now += 500), false],
      ["a level and a clip", () => ((frame.input.peakDb = -12), (frame.input.clipT = frame.now)), true],
      ["the lamp still lit", () => (frame.now += clipLampMs / 2), false],
      ["the lamp gone out", () => (frame.now += clipLampMs), true],
      ["a level moved within its pixel", () => (frame.input.peakDb += 0.02), false],
      ["an RMS within its pixel", () => (from(() => (frame.input.rmsDb = -20)), (frame.input.rmsDb -= 0.03)), false],
      ["a level moved a pixel", () => (frame.input.peakDb -= 0.3), true],
      ["the hold crossing into red within a pixel", () => (from(() => (frame.output.holdDb = -1.01)), (frame.output.holdDb = -0.99)), true],
      ["the peak's colour changing within a pixel", () => (from(() => (frame.output.peakDb = -18.01)), (frame.output.peakDb = -17.99)), true],
      ["the momentary loudness", () => (frame.output.m = -23), true],
      ["the short-term loudness within its pixel", () => (from(() => (frame.output.s = -23)), (frame.output.s = -23.03)), false],
      ["the column's height", () => (frame.height = 300), true],
    ];
    for (const [what, change, drawn] of steps) {
      change();
      expect(gate.changed(bridgeShown(frame)), what).toBe(drawn);
    }
  });
});
