import { describe, expect, it } from "vitest";
import type { BlockRecord } from "../../src/audio/input_engine";
import { WebInputEngine } from "../../src/audio/web_input";
import { FakeContext, FakeNode, FakeWorklet } from "./fakes";

class FakeTrack extends EventTarget {
  stopped = false;
  constructor(readonly label: string, readonly settings: Record<string, unknown>) {
    super();
  }
  getSettings() {
    return this.settings;
  }
  stop() {
    this.stopped = true;
  }
}

function rig(settings: Record<string, unknown> = {}) {
  const context = new FakeContext();
  const meter = new FakeNode(context);
  const asked: MediaStreamConstraints[] = [];
  const tracks: FakeTrack[] = [];
  const worklets: FakeWorklet[] = [];
  const engine = new WebInputEngine({
    ensureContext: async () => context as unknown as AudioContext,
    perfOfContext: (t) => 10000 + t * 1000,
    outputLatency: () => 0.02,
    inputMeter: () => meter as unknown as AudioNode,
    createWorklet: (_, name, options) => {
      const node = new FakeWorklet(context, name, options);
      worklets.push(node);
      return node as unknown as AudioWorkletNode;
    },
    getUserMedia: async (constraints) => {
      asked.push(constraints);
      const track = new FakeTrack("Desk Microphone", settings);
      tracks.push(track);
      return { getAudioTracks: () => [track], getTracks: () => [track] } as unknown as MediaStream;
    },
    enumerateDevices: async () =>
      [
        { kind: "audioinput", deviceId: "communications", label: "Comms" },
        { kind: "audiooutput", deviceId: "out", label: "Speakers" },
        { kind: "audioinput", deviceId: "abc", label: "Desk Microphone" },
      ] as MediaDeviceInfo[],
    webkit: true,
  });
  const blocks: BlockRecord[] = [];
  let losses = 0;
  engine.onBlock = (block) => blocks.push(block);
  engine.onLost = () => losses++;
  return { engine, context, meter, asked, tracks, worklets, blocks, losses: () => losses };
}

const chunk = (f0: number, frames: number) => ({ data: { f0, pcm: [new Float32Array(frames)] } });

describe("web input engine", () => {
  it("asks for the raw device and reports what the track says", async () => {
    const { engine, asked } = rig({ deviceId: "abc", channelCount: 2, sampleRate: 44100, echoCancellation: true, autoGainControl: false, latency: 0.01 });
    const info = await engine.open("abc");
    expect(asked[0].audio).toEqual({
      deviceId: { exact: "abc" }, echoCancellation: false, noiseSuppression: false, autoGainControl: false,
      channelCount: { ideal: 32 }, latency: { ideal: 0 },
    });
    expect(info).toEqual({
      epoch: 1, deviceId: "abc", label: "Desk Microphone", channels: 2, rate: 48000, streamRate: 44100,
      backend: "WebKit (GStreamer)", engine: "WebKit (GStreamer)", processing: { echoCancellation: true, autoGainControl: false },
    });
    expect(engine.inputLatency()).toBe(0.01);
  });

  it("stamps chunks from the context clock less both latencies, flags frame jumps, and ignores an old stream", async () => {
    const { engine, worklets, blocks, tracks } = rig({ latency: 0.01 });
    await engine.open(null);
    const [tap] = worklets;
    expect(tap.options).toMatchObject({ channelCountMode: "max", channelInterpretation: "discrete", outputChannelCount: [1] });
    tap.port.onmessage!(chunk(48000, 1024));
    tap.port.onmessage!(chunk(49024, 1024));
    tap.port.onmessage!(chunk(51000, 512));
    expect(blocks.map((b) => [b.epoch, b.f0, b.at, b.gap, b.domain, b.rate])).toEqual([
      [1, 48000, 11000 - 30, false, "audio-context", 48000],
      [1, 49024, 10000 + (49024 / 48000) * 1000 - 30, false, "audio-context", 48000],
      [1, 51000, 10000 + (51000 / 48000) * 1000 - 30, true, "audio-context", 48000],
    ]);
    await engine.open(null);
    expect(tracks[0].stopped).toBe(true);
    expect(worklets).toHaveLength(1);
    tap.port.onmessage!(chunk(60000, 128));
    expect(blocks.at(-1)!.epoch).toBe(2);
  });

  it("an ended track closes the input and reports the loss; only the current one", async () => {
    const { engine, tracks, losses } = rig();
    await engine.open(null);
    await engine.open(null);
    tracks[0].dispatchEvent(new Event("ended"));
    expect(losses()).toBe(0);
    tracks[1].dispatchEvent(new Event("ended"));
    expect([losses(), tracks[1].stopped]).toEqual([1, true]);
  });

  it("lists audio inputs without the communications device and meters through the tap", async () => {
    const { engine, worklets } = rig();
    expect(await engine.devices()).toEqual([{ id: "abc", label: "Desk Microphone" }]);
    await engine.open(null);
    engine.meterChannel(3);
    expect(worklets[0].port.posted).toEqual([{ message: { meter: 3 }, transfer: [] }]);
    expect(engine.clockJumps()).toBe(0);
  });
});
