// The ready card's outputs over a stand-in native output: choosing one and its failure,
// the headphone search, an output lost and back, and the left/right tone's lights.
import { beforeEach, describe, expect, it } from "vitest";
import { CaptureEngine } from "../../src/audio/capture_engine";
import { NativeOutput, type OpenedOutput, type OutputRoute } from "../../src/audio/native_output";
import { ReadyCheck } from "../../src/ready/ready_check";
import { InputSelection } from "../../src/record/input_selection";
import { appState, clearBanner } from "../../src/state/app_state";
import { defaultPrefs, prefs } from "../../src/state/prefs";
import { FakeClock } from "../audio/fakes";
import { FakeOutput } from "../audio/output_fake";
import { DeskEngine } from "../record/desk_engine";
import { windowState } from "../support/window_state";

// The stand-in opens on any listed device and refuses the others, as `output_open` does.
class RoutedOutput extends FakeOutput {
  routes: OutputRoute[] = [];
  listed = ["Desk Speakers", "Headset"];
  async open(onMessage: (message: ArrayBuffer) => void, route?: OutputRoute): Promise<OpenedOutput> {
    this.routes.push(route ?? { device: null, pair: 0 });
    if (route?.device && !this.listed.includes(route.device)) throw new Error("no such output");
    return super.open(onMessage);
  }
}

function rig() {
  const clock = new FakeClock();
  const fake = new RoutedOutput(clock);
  const output = new NativeOutput({ ...fake, open: fake.open.bind(fake), close: fake.close.bind(fake), play: fake.play.bind(fake), edit: fake.edit.bind(fake), stop: fake.stop.bind(fake), cue: fake.cue.bind(fake), toPerformance: (host) => host - fake.hostAhead, toHost: (perf) => perf + fake.hostAhead, reportError: () => {} });
  const capture = new CaptureEngine(new DeskEngine(), { now: () => clock.now(), hasContext: () => true, userLatencyMs: () => 0, nextFrame: async () => {} });
  const selection = new InputSelection(capture, windowState);
  const log: string[] = [];
  const ready = new ReadyCheck({
    ...windowState,
    capture,
    selection,
    output,
    now: () => clock.now(),
    wait: (ms) => new Promise((resolve) => clock.setTimeout(resolve, ms)),
    listOutputs: async () => fake.listed.map((label) => ({ label, channels: 2 })),
    ensureContext: async () => null,
    setUserLatency: () => {},
    silence: (reason) => log.push(`silence ${reason}`),
    stopPlayback: () => log.push("stop"),
    pausePicture: () => log.push("pause"),
    passOutputLost: () => log.push("pass told"),
    openPanel: () => {},
  });
  return { clock, fake, output, ready, log };
}

beforeEach(() => {
  Object.assign(prefs, defaultPrefs());
  appState.mode = "idle";
  clearBanner();
});

describe("the output choice", () => {
  it("routes, stores and chimes; a failing route keeps the one before and says why", async () => {
    const { fake, output, ready } = rig();
    await ready.refreshOutputs();
    expect(await ready.chooseOutput("Headset")).toBe(true);
    expect([prefs.output, output.route.device]).toEqual(["Headset", "Headset"]);
    // The chime: two notes of the page's own samples in one play.
    expect(fake.plays.at(-1)!.request.clips.map((clip) => [clip.at, "pcm" in clip])).toEqual([[0.3, true], [0.41, true]]);
    fake.listed = ["Desk Speakers"];
    expect(await ready.chooseOutput("Headset")).toBe(false);
    expect(ready.out.note).toBe("Output unavailable: no such output");
    expect([prefs.output, ready.out.current, output.route.device]).toEqual(["Headset", "Headset", "Headset"]);
  });

  it("searches every other output, then the current one, and restores the current after the last", async () => {
    const { fake, ready } = rig();
    await ready.refreshOutputs();
    await ready.chooseOutput("Desk Speakers", false);
    await ready.findHeadphones();
    const tried = () => fake.routes.at(-1)!.device;
    expect([ready.out.finder?.label, tried()]).toEqual(["System default", null]);
    await ready.finderAnswer(false);
    expect([ready.out.finder?.label, tried()]).toEqual(["Headset", "Headset"]);
    await ready.finderAnswer(false);
    expect([ready.out.finder?.label, tried()]).toEqual(["Desk Speakers", "Desk Speakers"]);
    await ready.finderAnswer(false);
    expect(ready.out.finder).toBeNull();
    expect(ready.out.note).toBe("Not heard anywhere. Check that the headphones are connected and the volume isn't at zero.");
    expect([prefs.output, tried()]).toEqual(["Desk Speakers", "Desk Speakers"]);
    // Each step played two beeps.
    expect(fake.plays.filter((play) => play.request.clips.length === 2 && play.request.clips[1].at === 0.62)).toHaveLength(3);
  });

  it("stores the output answered Yes and forgets a speakers verdict", async () => {
    const { ready } = rig();
    await ready.refreshOutputs();
    ready.test.result = { kind: "bad", key: "leak", text: "ready.verdict.leak", values: {}, action: "find" };
    await ready.findHeadphones();
    await ready.finderAnswer(false);
    await ready.finderAnswer(true);
    expect([prefs.output, ready.test.result]).toEqual(["Headset", null]);
  });

  it("with no other output says so", async () => {
    const { fake, ready } = rig();
    fake.listed = [];
    await ready.refreshOutputs();
    await ready.findHeadphones();
    expect([ready.out.finder, ready.out.note]).toEqual([null, "There are no other outputs. Check that the headphones are connected."]);
  });

  it("a lost output silences everything and tells the pass; it is chosen again when it is back", async () => {
    const { fake, ready, log } = rig();
    prefs.output = "Headset";
    await ready.start();
    fake.listed = ["Desk Speakers"];
    await ready.devicesChanged();
    expect(ready.out.lost).toBe("Headset");
    expect(log).toEqual(["silence Headset disconnected", "pass told", "stop", "pause"]);
    expect(appState.banner?.msg).toBe("Headset disconnected. Connect them again or choose another output; nothing plays until then.");
    fake.listed = ["Desk Speakers", "Headset"];
    await ready.devicesChanged();
    expect([ready.out.lost, log.at(-1)]).toEqual(["", "silence "]);
    expect(appState.status.parts.map((part) => part.text).join("")).toBe("Headset is back.");
  });
});

describe("the left and right tone", () => {
  it("lights L, then R 0.85 s later, then asks; a newer pair takes over the lights", async () => {
    const { clock, fake, ready } = rig();
    await ready.refreshOutputs();
    const first = ready.sides();
    await clock.advance(0); // the play is answered
    await clock.advance(300);
    expect(ready.out.ear).toBe("L");
    const clips = fake.plays.at(-1)!.request.clips;
    expect(clips.map((clip) => [clip.at, (clip as { pan: number }).pan])).toEqual([[0.3, -1], [0.3 + 0.85, 1]]);
    await clock.advance(850);
    expect(ready.out.ear).toBe("R");
    const second = ready.sides();
    await clock.advance(0);
    await clock.advance(600);
    // The first pair's end does not put its question over the second's lights.
    expect(ready.out.ears).toBe("");
    await clock.advance(2000);
    await Promise.all([first, second]);
    expect([ready.out.ear, ready.out.ears]).toEqual(["", "asked"]);
    ready.answerSides(false);
    expect(ready.out.ears).toBe("no");
  });
});
