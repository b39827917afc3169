import { beforeEach, describe, expect, it } from "vitest";
import { CaptureEngine } from "../../src/audio/capture_engine";
import { InputSelection } from "../../src/record/input_selection";
import { noiseVerdict, recordRoomTone, type RoomToneHost } from "../../src/record/room_tone";
import { appState } from "../../src/state/app_state";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { windowState } from "../support/window_state";
import { DeskEngine } from "./desk_engine";

// A room whose input gives `level` (a constant) in 40 ms blocks, one per display frame.
function rig(level: number | null, save: (wav: Uint8Array) => Promise<unknown> = async () => 10) {
  const engine = new DeskEngine();
  let now = 0;
  let f0 = 0;
  const modes: string[] = [];
  const capture = new CaptureEngine(engine, {
    now: () => now,
    hasContext: () => true,
    userLatencyMs: () => 0,
    nextFrame: async () => {
      modes.push(appState.mode);
      now += 40;
      if (level === null) return;
      engine.onBlock!({ epoch: engine.epoch, f0, rate: 48000, at: now, domain: "native-host", gap: false, pcm: [new Float32Array(1920).fill(level), new Float32Array(1920)] });
      f0 += 1920;
    },
  });
  const selection = new InputSelection(capture, windowState);
  const sent: Uint8Array[] = [];
  const saved: unknown[] = [];
  const host: RoomToneHost = {
    app: appState,
    capture,
    selection,
    ensureContext: async () => {},
    stopPlayback: () => {},
    save: (_, wav) => {
      sent.push(wav);
      return save(wav);
    },
    saved: (project, value) => saved.push([project, value]),
  };
  return { host, engine, selection, sent, saved, modes };
}

beforeEach(() => {
  Object.assign(prefs, defaultPrefs());
  appState.mode = "idle";
});

describe("room tone", () => {
  it("records 10 s in mode check, saves them as a 24-bit WAV and shows the verdict", async () => {
    const { host, engine, selection, sent, saved, modes } = rig(0.001);
    await recordRoomTone(host, "p1");
    expect(engine.opened).toEqual([null]);
    expect(new Set(modes)).toEqual(new Set(["check"]));
    expect(appState.mode).toBe("idle");
    expect(sent).toHaveLength(1);
    const view = new DataView(sent[0].buffer);
    expect([view.getUint32(24, true), view.getUint16(34, true), view.getUint32(40, true)]).toEqual([48000, 24, 3 * 480000]);
    expect(((sent[0][44] | (sent[0][45] << 8) | (sent[0][46] << 16)) << 8) >> 8).toBe(Math.round(Math.fround(0.001) * 8388608));
    expect(saved).toEqual([["p1", 10]]);
    expect(selection.panel.noise).toMatchObject({ verdict: "good", chip: "ok" });
    expect(selection.panel.noise!.db).toBeCloseTo(-60, 3);
  });

  it.each([
    [-70, "excellent", "ok"], [-65, "excellent", "ok"], [-55, "good", "ok"], [-50, "fair", "warn"], [-48, "fair", "warn"], [-47.9, "noisy", "bad"],
  ])("%f dB is %s", (db, verdict, chip) => {
    expect(noiseVerdict(db)).toEqual({ verdict, chip });
  });

  it("a silent input and a refused save say so; nothing runs unless idle", async () => {
    const silent = rig(null);
    await recordRoomTone(silent.host, "p1");
    expect(silent.selection.panel.roomTone).toBe("the microphone gave no sound");
    expect(silent.sent).toEqual([]);

    const refused = rig(0.5, async () => {
      throw new Error("the disk is full");
    });
    await recordRoomTone(refused.host, "p1");
    expect(refused.selection.panel.roomTone).toBe("error: the disk is full");
    expect(refused.saved).toEqual([]);

    const busy = rig(0.5);
    appState.mode = "play";
    await recordRoomTone(busy.host, "p1");
    expect(busy.engine.opened).toEqual([]);
  });
});
