import { describe, expect, it } from "vitest";
import type { OpenedInput } from "../../src/bridge/command_records";
import type { BlockRecord } from "../../src/audio/input_engine";
import { NativeInputEngine, type NativeInputHost } from "../../src/audio/native_input";
import { FakeClock, settle } from "./fakes";
import type { BlockFigures } from "../../src/audio/messages";
import { encodeBlock, encodeLevels, encodeLoss } from "./native_blocks";

function rig(options: { permission?: Promise<void>; offset?: number; meterShown?: () => boolean } = {}) {
  const clock = new FakeClock();
  const log: string[] = [];
  const channels: ((message: ArrayBuffer) => void)[] = [];
  const errors: unknown[] = [];
  const metered: [BlockFigures, number][] = [];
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
    audioSamples: async (asked, seq, on) => {
      log.push(`samples ${asked} ${seq} ${on}`);
      return true;
    },
    audioInputs: async () => [
      { id: "pulse:usb", label: "USB Microphone", default: false },
      { id: "pulse:desk", label: "Desk", default: true },
    ],
    askMicrophone: () => options.permission ?? Promise.resolve(),
    feedMeter: (figures, rate) => metered.push([figures, rate]),
    meterShown: options.meterShown ?? (() => true),
    reportError: (error) => errors.push(error),
  };
  const engine = new NativeInputEngine(host);
  const blocks: BlockRecord[] = [];
  const peaks: [number[], number][] = [];
  let losses = 0;
  engine.onBlock = (block) => blocks.push(block);
  engine.onPeaks = (channels, seconds) => peaks.push([channels, seconds]);
  engine.onLost = () => losses++;
  return {
    clock, log, channels, errors, metered, engine, blocks, peaks,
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

  it("maps block times onto the page's clock", async () => {
    const { engine, channels, blocks, metered } = rig({ offset: 5000 });
    await engine.open(null);
    channels[0](encodeBlock({ epoch: 41, f0: 1920, host: 7000.5, gap: true, pcm: [[0.5, 0.25], [-1, 1]] }));
    expect(blocks).toHaveLength(1);
    const [block] = blocks;
    expect({ ...block, pcm: block.pcm.map((c) => [...c]) }).toEqual({
      epoch: 41, f0: 1920, rate: 48000, at: 2000.5, domain: "native-host", host: 7000.5, gap: true, pcm: [[0.5, 0.25], [-1, 1]],
    });
    // The meter takes the levels, not the samples.
    expect(metered).toEqual([]);
  });

  it("meters the chosen channel's levels only while a view shows the meter; the peaks go on either way", async () => {
    let shown = false;
    const { engine, channels, metered, peaks } = rig({ meterShown: () => shown });
    await engine.open(null);
    engine.meterChannel(5);  // capped at the last channel
    const figures = [{ weighted: 10, squares: 8, peak: 0.5, truePeak: 0.5 }, { weighted: 30, squares: 20, peak: 0.75, truePeak: 0.875 }];
    const levels = encodeLevels({ epoch: 41, frames: 4800, figures });
    channels[0](levels);
    shown = true;
    channels[0](levels);
    shown = false;
    channels[0](levels);
    expect(metered).toEqual([[{ frames: 4800, ...figures[1] }, 48000]]);
    expect(peaks).toEqual(Array(3).fill([[0.5, 0.75], 0.1]));
  });

  it("asks for the samples of the open capture with a rising number, and again of one opened after the ask", async () => {
    const { engine, log } = rig();
    engine.takeSamples(true);
    await engine.open(null);
    engine.takeSamples(true);  // already asked
    engine.takeSamples(false);
    await engine.open("pulse:usb");  // not wanted: not asked
    engine.takeSamples(true);
    expect(log.filter((entry) => /^(samples|open)/.test(entry))).toEqual([
      "open null", "samples 41 1 true", "samples 41 2 false", "open pulse:usb", "samples 42 3 true",
    ]);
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
