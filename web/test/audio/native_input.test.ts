import { describe, expect, it } from "vitest";
import type { OpenedInput } from "../../src/bridge/command_records";
import type { BlockRecord } from "../../src/audio/input_engine";
import { NativeInputEngine, type NativeInputHost } from "../../src/audio/native_input";
import { FakeClock, settle } from "./fakes";
import { encodeBlock, encodeLoss } from "./native_blocks";

function rig(options: { permission?: Promise<void>; offset?: number; meterShown?: () => boolean } = {}) {
  const clock = new FakeClock();
  const log: string[] = [];
  const channels: ((message: ArrayBuffer) => void)[] = [];
  const errors: unknown[] = [];
  const metered: [number[], number][] = [];
  let epoch = 40;
  let opening: Promise<void> = Promise.resolve();
  const host: NativeInputHost = {
    clock,
    audioClock: async () => {
      log.push("clock");
      return clock.now() + (options.offset ?? 5000);
    },
    audioOpen: async (device, onMessage) => {
      log.push(`open ${device}`);
      channels.push(onMessage);
      await opening;
      const opened: OpenedInput = { epoch: ++epoch, id: device ?? "pulse:desk", label: "Desk", channels: 2, rate: 48000, server: "PulseAudio" };
      return opened;
    },
    audioClose: async (closed) => log.push(`close ${closed}`),
    audioInputs: async () => [
      { id: "pulse:usb", label: "USB Microphone", default: false },
      { id: "pulse:desk", label: "Desk", default: true },
    ],
    askMicrophone: () => options.permission ?? Promise.resolve(),
    feedMeter: (samples, rate) => metered.push([[...samples], rate]),
    meterShown: options.meterShown ?? (() => true),
    reportError: (error) => errors.push(error),
  };
  const engine = new NativeInputEngine(host);
  const blocks: BlockRecord[] = [];
  let losses = 0;
  engine.onBlock = (block) => blocks.push(block);
  engine.onLost = () => losses++;
  return {
    clock, log, channels, errors, metered, engine, blocks,
    losses: () => losses,
    holdOpen: (gate: Promise<void>) => (opening = gate),
  };
}

describe("native input engine", () => {
  it("takes 8 clock samples before the first open, then one a second, and names the sound server", async () => {
    const { engine, log, clock } = rig();
    const info = await engine.open(null);
    expect(log).toEqual([...Array(8).fill("clock"), "open null"]);
    expect(info).toEqual({
      epoch: 41, deviceId: "pulse:desk", label: "Desk", channels: 2, rate: 48000, streamRate: 48000,
      backend: "PulseAudio, shared mode (Dubdesk)", engine: "PulseAudio", processing: {},
    });
    await engine.open("pulse:usb");
    expect(log.slice(9)).toEqual(["close 41", "open pulse:usb"]);
    await clock.advance(3000);
    expect(log.slice(11)).toEqual(["clock", "clock", "clock"]);
  });

  it("goes on without the permission step after 3 s", async () => {
    const { engine, log, clock } = rig({ permission: new Promise(() => {}) });
    const opened = engine.open(null);
    await clock.advance(2999);
    expect(log).toEqual([]);
    await clock.advance(1);
    expect((await opened).epoch).toBe(41);
  });

  it("maps block times onto the page's clock and meters the chosen channel", async () => {
    const { engine, channels, blocks, metered } = rig({ offset: 5000 });
    await engine.open(null);
    engine.meterChannel(5);  // capped at the last channel
    channels[0](encodeBlock({ epoch: 41, f0: 1920, host: 7000.5, gap: true, pcm: [[0.5, 0.25], [-1, 1]] }));
    expect(blocks).toHaveLength(1);
    const [block] = blocks;
    expect({ ...block, pcm: block.pcm.map((c) => [...c]) }).toEqual({
      epoch: 41, f0: 1920, rate: 48000, at: 2000.5, domain: "native-host", host: 7000.5, gap: true, pcm: [[0.5, 0.25], [-1, 1]],
    });
    expect(metered).toEqual([[[-1, 1], 48000]]);
  });

  it("meters the input only while a view shows its meter; the blocks go on either way", async () => {
    let shown = false;
    const { engine, channels, blocks, metered } = rig({ meterShown: () => shown });
    await engine.open(null);
    channels[0](encodeBlock({ epoch: 41, f0: 0, pcm: [[0.5]] }));
    shown = true;
    channels[0](encodeBlock({ epoch: 41, f0: 1, pcm: [[0.25]] }));
    shown = false;
    channels[0](encodeBlock({ epoch: 41, f0: 2, pcm: [[0.125]] }));
    expect(blocks.map((block) => block.f0)).toEqual([0, 1, 2]);
    expect(metered).toEqual([[[0.25], 48000]]);
  });

  it("a loss of the current stream calls onLost once; an older stream's messages are ignored", async () => {
    const { engine, channels, blocks, losses } = rig();
    await engine.open(null);
    await engine.open("pulse:usb");
    channels[0](encodeLoss(41));
    channels[0](encodeBlock({ epoch: 41, f0: 0, pcm: [[1]] }));
    expect([losses(), blocks.length]).toEqual([0, 0]);
    channels[1](encodeLoss(42));
    channels[1](encodeBlock({ epoch: 42, f0: 0, pcm: [[1]] }));
    expect([losses(), blocks.length]).toEqual([1, 0]);
  });

  it("drops a message of an unknown kind, reporting it", async () => {
    const { engine, channels, errors, blocks } = rig();
    await engine.open(null);
    channels[0](encodeLoss(41, 9));
    channels[0](encodeBlock({ epoch: 41, f0: 0, pcm: [[1]] }));
    expect(errors.map(String)).toEqual(["Error: unknown capture message 9"]);
    expect(blocks).toHaveLength(1);
  });

  it("an open overtaken by another fails and closes what it opened", async () => {
    const { engine, log, holdOpen } = rig();
    await engine.open(null);
    let release = () => {};
    holdOpen(new Promise<void>((resolve) => (release = resolve)));
    const first = engine.open("pulse:usb");
    await settle();
    const second = engine.open("pulse:desk");
    await settle();
    release();
    await expect(first).rejects.toThrow("the input was switched while it was opening");
    expect((await second).epoch).toBe(43);
    expect(log.filter((entry) => entry.startsWith("close"))).toEqual(["close 41", "close 42"]);
  });

  it("an open closed during the start-up fails", async () => {
    const { engine, clock } = rig({ permission: new Promise(() => {}) });
    const opened = engine.open(null);
    engine.close();
    await clock.advance(3000);
    await expect(opened).rejects.toThrow("the input was closed while it was opening");
  });

  it("lists the devices behind a default entry named after the default device", async () => {
    const { engine } = rig();
    expect(await engine.devices()).toEqual([
      { id: "default", label: "Default - Desk" },
      { id: "pulse:usb", label: "USB Microphone" },
      { id: "pulse:desk", label: "Desk" },
    ]);
  });
});
