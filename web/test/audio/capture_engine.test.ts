import { describe, expect, it } from "vitest";
import { CaptureEngine } from "../../src/audio/capture_engine";
import type { BlockRecord, InputEngine, InputInfo } from "../../src/audio/input_engine";

class FakeEngine implements InputEngine {
  onBlock: ((block: BlockRecord) => void) | null = null;
  onPeaks: ((peaks: number[], seconds: number) => void) | null = null;
  samples: boolean[] = [];
  onLost: (() => void) | null = null;
  jumps = 0;
  epoch = 0;
  metered: number[] = [];
  async open(): Promise<InputInfo> {
    return { epoch: ++this.epoch, deviceId: "d", label: "Desk", channels: 2, rate: 1000, streamRate: 1000, backend: "b", engine: "b", processing: {} };
  }
  close() {}
  async devices() {
    return [];
  }
  meterChannel(n: number) {
    this.metered.push(n);
  }
  inputLatency() {
    return 0.004;
  }
  clockJumps() {
    return this.jumps;
  }
  takeSamples(on: boolean) {
    this.samples.push(on);
  }
  block(f0: number, pcm: number[][], extra: Partial<BlockRecord> = {}) {
    this.onBlock!({ epoch: this.epoch, f0, rate: 1000, at: 500 + f0, domain: "native-host", gap: false, pcm: pcm.map((c) => Float32Array.from(c)), ...extra });
  }
}

function rig() {
  const fake = new FakeEngine();
  let now = 100;
  const frames: (() => void)[] = [];
  const engine = new CaptureEngine(fake, {
    now: () => now,
    hasContext: () => true,
    userLatencyMs: () => 3,
    nextFrame: () => new Promise<void>((resolve) => frames.push(resolve)),
  });
  const frame = async (advance = 16) => {
    now += advance;
    frames.shift()?.();
    for (let k = 0; k < 10; k++) await Promise.resolve();
  };
  return { fake, engine, frame, setNow: (t: number) => (now = t) };
}

describe("capture engine", () => {
  it("joins the metered channel of its own epoch, placed by its first block, and counts later gaps", async () => {
    const { fake, engine } = rig();
    await engine.openInput(null);
    engine.setMeterChannel(1);
    engine.residualMs = 10;
    const owner = {};
    expect(engine.startCapture(owner, null, true)).toBe(100);
    fake.block(40, [[1, 1], [0.5, -0.25]], { gap: true });  // a gap before the first block is no gap
    fake.onBlock!({ epoch: 99, f0: 42, rate: 1000, at: 0, domain: "native-host", gap: false, pcm: [Float32Array.of(9), Float32Array.of(9)] });
    fake.block(45, [[0.5]], { gap: true });  // lost frames, and one channel fewer
    expect(engine.capturedFrames(owner)).toBe(3);
    expect(engine.capturedFrames({})).toBe(-1);
    const result = engine.stopCapture(owner)!;
    expect([...result.pcm]).toEqual([0.5, -0.25, 0, 0, 0, 0.5]);
    expect(result.chans!.map((c) => [...c])).toEqual([[1, 1, 0, 0, 0, 0.5], [0.5, -0.25, 0, 0, 0, 0]]);
    expect({ f0: result.f0, sr: result.sr, at: result.at, peak: result.peak, gaps: result.gaps, syncWarn: result.syncWarn })
      .toEqual({ f0: 40, sr: 1000, at: 540 - 10 - 3, peak: 0.5, gaps: 1, syncWarn: false });
    expect(result.rms).toBeCloseTo(Math.sqrt((0.25 + 0.0625 + 0.25) / 3), 12);
    expect(await result.journaled).toBe(false);
    expect(engine.stopCapture(owner)).toBeNull();
  });

  it("copies a block that is a view into a larger message and keeps one that is not", async () => {
    const { fake, engine } = rig();
    await engine.openInput(null);
    const owner = {};
    engine.startCapture(owner, null, false);
    const message = new Float32Array([1, 2, 3, 4]);
    const own = Float32Array.of(5, 6);
    fake.onBlock!({ epoch: 1, f0: 0, rate: 1000, at: 0, domain: "native-host", gap: false, pcm: [message.subarray(2)] });
    fake.onBlock!({ epoch: 1, f0: 2, rate: 1000, at: 0, domain: "native-host", gap: false, pcm: [own] });
    message[2] = 0;
    own[0] = 7;
    expect([...engine.stopCapture(owner)!.pcm]).toEqual([3, 4, 7, 6]);
  });

  it("warns when the audio clock jumped during the capture", async () => {
    const { fake, engine } = rig();
    await engine.openInput(null);
    fake.jumps = 2;
    const steady = {};
    engine.startCapture(steady, null, false);
    expect(engine.stopCapture(steady)!.syncWarn).toBe(false);
    const jumped = {};
    engine.startCapture(jumped, null, false);
    fake.jumps = 3;
    const empty = engine.stopCapture(jumped)!;
    expect({ syncWarn: empty.syncWarn, n: empty.pcm.length, at: empty.at, peak: empty.peak, rms: empty.rms }).toEqual({ syncWarn: true, n: 0, at: 100, peak: 0, rms: 0 });
  });

  it("keeps decaying peak levels per channel and follows a change of the channel count", async () => {
    const { fake, engine } = rig();
    await engine.openInput(null);
    const counts: number[] = [];
    engine.onChannels = (n) => counts.push(n);
    fake.onPeaks!([0.8, 0.1], 0.04);
    fake.onPeaks!([0.1, 0.2], 0.04);
    expect(engine.levels).toEqual([expect.closeTo(0.8 * 0.85, 6), expect.closeTo(0.2, 6)]);
    // A longer stretch falls by as much as its time would in 40 ms steps.
    fake.onPeaks!([0, 0], 0.1);
    expect(engine.levels).toEqual([expect.closeTo(0.8 * 0.85 ** 3.5, 6), expect.closeTo(0.2 * 0.85 ** 2.5, 6)]);
    fake.onPeaks!([0.3, 0, 0, 0.9], 0.04);
    expect(counts).toEqual([4]);
    expect(engine.info!.channels).toBe(4);
    expect(engine.levels.map((x) => +x.toFixed(6))).toEqual([0.3, 0, 0, 0.9]);
  });

  it("takes the engine's samples only while a capture runs", async () => {
    const { fake, engine } = rig();
    await engine.openInput(null);
    const owner = {};
    engine.startCapture(owner, null, false);
    engine.stopCapture(owner);
    engine.startCapture(owner, null, false);
    engine.dropCapture();
    expect(fake.samples).toEqual([true, false, true, false]);
  });

  it("refuses to change the input while capturing and to capture without an input", async () => {
    const { engine } = rig();
    expect(() => engine.startCapture({}, null, false)).toThrow("the microphone is off");
    await engine.openInput(null);
    engine.startCapture({}, null, false);
    await expect(engine.openInput(null)).rejects.toThrow("the input can't change while recording");
    engine.dropCapture();
    expect((await engine.openInput(null)).epoch).toBe(2);
  });

  it("a timed capture ends with its length, with a loss, or 3 s late", async () => {
    const { fake, engine, frame } = rig();
    await engine.openInput(null);
    const owner = {};
    engine.startCapture(owner, null, false);
    const progress: number[] = [];
    const timed = engine.captureFor(owner, 0.01, (p) => progress.push(p));
    fake.block(0, [Array(6).fill(0.1)]);
    await frame();
    fake.block(6, [Array(6).fill(0.1)]);
    await frame();
    expect((await timed)!.pcm.length).toBe(12);
    expect(progress).toEqual([0.6, 1]);

    const lost = {};
    engine.startCapture(lost, null, false);
    const cut = engine.captureFor(lost, 10);
    fake.block(20, [[0.2]]);
    await frame();
    fake.onLost!();
    await frame();
    expect((await cut)!.pcm.length).toBe(1);

    const silent = {};
    engine.startCapture(silent, null, false);
    const late = engine.captureFor(silent, 1);
    await frame(4000);
    expect(engine.capturedFrames(silent)).toBe(0);
    await frame(1);
    expect((await late)!.pcm.length).toBe(0);
  });

  it("adds the engine's input latency, the residual and the user's trim", async () => {
    const { engine } = rig();
    engine.residualMs = 7;
    expect(engine.inputLatencyMs()).toBe(4 + 7 + 3);
  });
});
