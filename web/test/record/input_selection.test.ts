import { beforeEach, describe, expect, it } from "vitest";
import { CaptureEngine } from "../../src/audio/capture_engine";
import { cleanLabel, deviceName, InputSelection } from "../../src/record/input_selection";
import { appState, clearBanner } from "../../src/state/app_state";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { windowState } from "../support/window_state";
import { DeskEngine } from "./desk_engine";

function rig() {
  const engine = new DeskEngine();
  const capture = new CaptureEngine(engine, { now: () => 0, hasContext: () => true, userLatencyMs: () => 0, nextFrame: async () => {} });
  return { engine, capture, selection: new InputSelection(capture, windowState) };
}

beforeEach(() => {
  Object.assign(prefs, defaultPrefs());
  appState.mode = "idle";
  appState.mic = { kind: "cta", label: "" };
  clearBanner();
});

describe("input labels", () => {
  it.each([
    [{ id: "pulse:a", label: "Desk (0d8c:0014)" }, "Desk"],
    [{ id: "pulse:a", label: "Desk  (0D8C:0014)" }, "Desk"],
    [{ id: "pulse:a", label: "Desk (left)" }, "Desk (left)"],
    [{ id: "pulse:a", label: "" }, "microphone"],
    [{ id: "default", label: "Default - Desk (0d8c:0014)" }, "System default: Desk"],
    [{ id: "default", label: "Default" }, "System default"],
    [{ id: "default", label: "" }, "System default"],
  ])("%o shows as %s", (device, shown) => {
    expect(deviceName(device)).toBe(shown);
  });

  it("keeps a label without a trailing identifier", () => {
    expect(cleanLabel("Mic (0d8c:0014) front")).toBe("Mic (0d8c:0014) front");
  });
});

describe("input selection", () => {
  it("opens the system default when nothing is remembered, and remembers what it opened", async () => {
    const { engine, selection } = rig();
    await selection.openRemembered();
    expect(engine.opened).toEqual([null]);
    expect(prefs.input).toEqual({ id: "default", label: "Default - Desk (0d8c:0014)", channel: 0, manual: false });
    expect(appState.mic).toEqual({ kind: "ok", label: "Desk" });
    expect(selection.panel).toMatchObject({ deviceId: "pulse:desk", name: "Desk", channels: 2, backend: "PulseAudio, shared mode (Dubdesk)", missing: "" });
    expect(selection.panel.processing.map((p) => [p.name, p.state, p.chip])).toEqual([
      ["Echo cancellation", "unknown", "warn"], ["Noise suppression", "unknown", "warn"], ["Auto gain", "unknown", "warn"],
    ]);
  });

  it("finds the remembered device by its label when its id changed, keeping its channel", async () => {
    const { engine, selection } = rig();
    prefs.input = { id: "pulse:old", label: "USB Microphone", channel: 1, manual: true };
    await selection.openRemembered();
    expect(engine.opened).toEqual(["pulse:usb"]);
    expect(engine.metered.at(-1)).toBe(1);
    expect(prefs.input).toEqual({ id: "pulse:usb", label: "USB Microphone", channel: 1, manual: true });
  });

  it("a remembered absent microphone is not replaced by the default: it stays not connected", async () => {
    const { engine, selection } = rig();
    prefs.input = { id: "pulse:gone", label: "Studio Mic (1234:abcd)", channel: 0, manual: false };
    await selection.openRemembered();
    expect(engine.opened).toEqual([]);
    expect(appState.mic).toEqual({ kind: "bad", label: "Microphone not connected" });
    expect(appState.banner?.msg).toBe("The microphone Studio Mic is not connected. Connect it or choose another one in Ready to record.");
    expect(selection.panel.missing).toBe("Studio Mic (1234:abcd)");
  });

  it("a failed open shows the microphone as unavailable, with the reason", async () => {
    const { engine, selection } = rig();
    engine.refuse = new Error("the device is busy");
    await selection.openRemembered();
    expect(appState.mic).toEqual({ kind: "bad", label: "Microphone unavailable" });
    expect(appState.banner?.msg).toBe("The microphone isn't available: the device is busy. Check that it's connected and not used by another program.");
  });

  it("refuses to change the input while recording", async () => {
    const { engine, selection } = rig();
    appState.mode = "rec";
    await selection.openRemembered();
    expect(engine.opened).toEqual([]);
    expect(appState.status.parts.map((p) => p.text).join("")).toBe("The input can't change while recording.");
  });

  it("turns the microphone off until it is opened again, and not while it records", async () => {
    const { engine, capture, selection } = rig();
    // Asked while its open is under way, it waits for the open and closes what it opened.
    const opening = selection.openRemembered();
    await selection.turnOff();
    await opening;
    expect([engine.opened, engine.closes, capture.info]).toEqual([[null], 1, null]);
    expect(appState.mic).toEqual({ kind: "cta", label: "" });
    expect(selection.panel).toMatchObject({ deviceId: "", name: "", channels: 0, processing: [] });
    // The remembered input stays for the next open.
    expect(prefs.input?.id).toBe("default");

    await selection.openRemembered();
    expect(appState.mic).toEqual({ kind: "ok", label: "Desk" });
    capture.startCapture({}, null, false);
    await selection.turnOff();
    expect([engine.closes, capture.info?.deviceId, appState.mic.kind]).toEqual([1, "pulse:desk", "ok"]);
    expect(appState.status.parts.map((p) => p.text).join("")).toBe("The input can't change while recording.");
  });

  it("a second open while one runs joins it", async () => {
    const { engine, selection } = rig();
    await Promise.all([selection.openRemembered(), selection.openRemembered()]);
    expect(engine.opened).toEqual([null]);
  });

  it("a lost device is reported and reopened once it is back", async () => {
    const { engine, capture, selection } = rig();
    prefs.input = { id: "pulse:usb", label: "USB Microphone", channel: 0, manual: false };
    await selection.openRemembered();
    engine.present = engine.present.filter((d) => d.id !== "pulse:usb");
    engine.onLost!();
    expect(capture.info).toBeNull();
    expect(appState.mic).toEqual({ kind: "bad", label: "Microphone not connected" });
    expect(appState.banner?.msg).toBe("The microphone USB Microphone was disconnected. Connect it again and the studio picks it up by itself.");
    await selection.devicesChanged();
    expect(engine.opened).toEqual(["pulse:usb"]);
    engine.present.push({ id: "pulse:usb", label: "USB Microphone" });
    appState.mode = "play";
    await selection.devicesChanged();
    expect(engine.opened).toEqual(["pulse:usb"]);
    appState.mode = "idle";
    await selection.devicesChanged();
    expect(engine.opened).toEqual(["pulse:usb", "pulse:usb"]);
    expect(appState.banner).toMatchObject({ msg: "The microphone USB Microphone is back.", info: true });
    expect(appState.mic).toEqual({ kind: "ok", label: "USB Microphone" });
  });

  it("choosing another input starts on its first channel; levels of fewer channels fall back to channel 0", async () => {
    const { engine, selection } = rig();
    prefs.input = { id: "pulse:desk", label: "Desk (0d8c:0014)", channel: 1, manual: true };
    await selection.openRemembered();
    expect(engine.metered.at(-1)).toBe(1);
    await selection.chooseInput({ id: "pulse:usb", label: "USB Microphone" });
    expect(engine.opened.at(-1)).toBe("pulse:usb");
    expect(prefs.input).toEqual({ id: "pulse:usb", label: "USB Microphone", channel: 0, manual: false });
    selection.selectChannel(1, true);
    expect(prefs.input).toMatchObject({ channel: 1, manual: true });
    engine.onPeaks!([0], 0.1);
    expect([engine.metered.at(-1), prefs.input!.channel, selection.panel.channel]).toEqual([0, 0, 0]);
    appState.mode = "arming";
    selection.selectChannel(1);
    expect(prefs.input!.channel).toBe(0);
  });
});
