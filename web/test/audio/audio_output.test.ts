import { describe, expect, it } from "vitest";
import { AudioOutput, stopSource } from "../../src/audio/audio_output";
import { contextOfPerf, perfOfContext, type TimeSource } from "../../src/audio/time_map";
import { FakeContext, FakeGain, FakeOscillator, fakeHost, type FakeClock, type FakeWorklet } from "./fakes";

describe("time mapping", () => {
  const source = (stamp: { contextTime: number; performanceTime: number }, now: number, currentTime: number): TimeSource => {
    const context = new FakeContext();
    context.stamp = stamp;
    context.currentTime = currentTime;
    return { context: context as unknown as AudioContext, now: () => now, latency: () => 0.03 };
  };
  const branches: [string, TimeSource, number, number][] = [
    // [name, source, context time, performance time it is heard at]
    ["through the output timestamp", source({ contextTime: 10, performanceTime: 5000 }, 9999, 11), 12.5, 7500],
    ["from the current time and the latency without a timestamp", source({ contextTime: 10, performanceTime: 0 }, 8000, 11), 12.5, 9530],
    ["from the current time and the latency when the timestamp lies ahead of now", source({ contextTime: 10, performanceTime: 8010 }, 8000, 11), 12.5, 9530],
  ];

  it.each(branches)("maps context time to performance time and back %s", (_, time, t, p) => {
    expect(perfOfContext(time, t)).toBeCloseTo(p, 9);
    expect(contextOfPerf(time, p)).toBeCloseTo(t, 12);
    for (const x of [0, 3.25, 11, 100.125]) expect(contextOfPerf(time, perfOfContext(time, x))).toBeCloseTo(x, 9);
    for (const y of [0, 1234.5, 9000]) expect(perfOfContext(time, contextOfPerf(time, y))).toBeCloseTo(y, 6);
  });
});

async function started() {
  const fakes = fakeHost();
  const output = new AudioOutput(fakes.host);
  await output.ensureContext();
  const meter = (channels: number) => fakes.worklets.find((node) => node.options.channelCount === channels)!;
  return { ...fakes, output, inputMeter: meter(1), outputMeter: meter(2) };
}

describe("audio output", () => {
  it("fails for the context and the bus before the context exists, and runs waiting callbacks once it does", async () => {
    const { host, context } = fakeHost();
    const output = new AudioOutput(host);
    expect(() => output.context()).toThrow("audio hasn't started yet");
    expect(() => output.outputBus()).toThrow("audio hasn't started yet");
    expect(output.outputLatency()).toBe(0);
    const seen: unknown[] = [];
    output.whenContext((ctx) => seen.push(ctx));
    const [a, b] = await Promise.all([output.ensureContext(), output.ensureContext()]);
    expect(a).toBe(context);
    expect(b).toBe(context);
    expect(seen).toEqual([context]);
    output.whenContext((ctx) => seen.push(ctx));
    expect(seen).toEqual([context, context]);
    expect(output.outputLatency()).toBeCloseTo(0.03, 12);
  });

  it("loads the tap worklet and then the meter, and builds bus, pair and meters", async () => {
    const { context, output, inputMeter, outputMeter, worklets } = await started();
    expect(context.modules).toEqual(["/tap-worklet.js", "/meter-worklet.js"]);
    expect(context.resumes).toBe(1);
    const bus = output.outputBus() as unknown as FakeGain;
    const pair = bus.connections[0].node as FakeGain;
    expect([pair.channelCount, pair.channelCountMode, pair.channelInterpretation]).toEqual([2, "explicit", "speakers"]);
    expect(pair.feeds(context.destination)).toBe(true);
    expect(bus.feeds(outputMeter)).toBe(true);
    expect(worklets.map((node) => [node.name, node.options])).toEqual([
      ["meter", { channelCount: 1, channelCountMode: "explicit", channelInterpretation: "discrete" }],
      ["meter", { channelCount: 2, channelCountMode: "explicit", channelInterpretation: "discrete" }],
    ]);
    for (const meter of [inputMeter, outputMeter]) {
      const silent = meter.connections[0].node as FakeGain;
      expect(silent.gain.value).toBe(0);
      expect(silent.feeds(context.destination)).toBe(true);
    }
    await output.ensureContext();
    expect(context.resumes).toBe(1);
    context.state = "suspended";
    await output.ensureContext();
    expect(context.resumes).toBe(2);
  });

  it("schedules a beep at the context time of its performance time, with its envelope", async () => {
    const { clock, context, output } = await started();
    await clock.advance(9000);
    context.currentTime = 2;
    context.stamp = { contextTime: 2, performanceTime: 10000 };
    const beep = output.beep(10500)!;
    expect(beep.c).toBeCloseTo(2.5, 12);
    const o = beep.o as unknown as FakeOscillator;
    expect(o.frequency.value).toBe(1000);
    expect(o.started!.when).toBeCloseTo(2.5, 12);
    expect(o.stoppedAt).toBeCloseTo(2.59, 12);
    const envelope = o.connections[0].node as FakeGain;
    expect(envelope.feeds(output.outputBus())).toBe(true);
    const expected = [["set", 0, 2.5], ["ramp", 0.22, 2.503], ["set", 0.22, 2.562], ["ramp", 0, 2.57]];
    envelope.gain.events.forEach(([kind, value, time], k) => {
      expect([kind, value]).toEqual(expected[k].slice(0, 2));
      expect(time).toBeCloseTo(expected[k][2] as number, 12);
    });
    expect(output.beep(10004.9)).toBeNull();
    expect(output.beep(10005.1)).not.toBeNull();
  });

  it("stops a source without running its end handler", async () => {
    const { context, output } = await started();
    const beep = output.beep(context.currentTime * 1000 + 1e6)!;
    let ended = false;
    beep.o.onended = () => (ended = true);
    stopSource(beep.o);
    expect((beep.o as unknown as FakeOscillator).stoppedAt).toBe(0);
    expect(beep.o.onended).toBeNull();
    expect(ended).toBe(false);
    const throwing = { onended: null, stop: () => { throw new Error("not started"); } };
    expect(() => stopSource(throwing as unknown as AudioScheduledSourceNode)).not.toThrow();
  });

  it.each([
    // [pair, device channels, routed, destination channels, interpretation, merger inputs for left and right]
    [0, 2, true, 2, "speakers", null],
    [0, 1, true, 1, "speakers", null],
    [0, 8, true, 2, "speakers", null],
    [1, 4, true, 4, "discrete", [2, 3]],
    [2, 4, false, 2, "speakers", null],
    [2, 8, true, 6, "discrete", [4, 5]],
  ] as const)("routes pair %i on a %i-channel device", async (p, channels, routed, count, interpretation, inputs) => {
    const { context, output } = await started();
    context.destination.maxChannelCount = channels;
    const pair = (output.outputBus() as unknown as FakeGain).connections[0].node as FakeGain;
    expect(output.routeOutputPair(p)).toBe(routed);
    expect([context.destination.channelCount, context.destination.channelInterpretation]).toEqual([count, interpretation]);
    if (inputs === null) {
      expect(pair.feeds(context.destination)).toBe(true);
      return;
    }
    const splitter = context.splitters[0];
    const merger = context.mergers[0];
    expect(pair.connections.map((c) => c.node)).toEqual([splitter]);
    expect(merger.inputs).toBe(2 * p + 2);
    expect(splitter.connections.map((c) => [c.node, c.output, c.input])).toEqual([
      [merger.node, 0, inputs[0]],
      [merger.node, 1, inputs[1]],
    ]);
    expect(merger.node.feeds(context.destination)).toBe(true);
    // Back to the first pair: the splitter and merger are let go.
    expect(output.routeOutputPair(0)).toBe(true);
    expect(pair.connections.map((c) => c.node)).toEqual([context.destination]);
    expect(splitter.disconnects + merger.node.disconnects).toBe(2);
  });

  it("refuses routing before the context exists", () => {
    expect(new AudioOutput(fakeHost().host).routeOutputPair(0)).toBe(false);
  });
});

describe("meters on the context", () => {
  const reading = (peak: number, extra: Record<string, number> = {}) => ({
    data: { m: -20, s: -21, i: -22, lra: 3, maxTp: 0.5, peak, rms: 0.1, ...extra },
  });
  const send = (node: FakeWorklet, peak: number, extra?: Record<string, number>) => node.port.onmessage!(reading(peak, extra));

  it("lets the peak fall 2.4 dB a reading, holds it 1.5 s and lights the clip lamp", async () => {
    const { output, outputMeter, clock } = await started();
    const side = output.meters.output;
    expect(side.clipT).toBe(-Infinity);
    send(outputMeter, 0.5);
    expect(side).toMatchObject({ m: -20, s: -21, i: -22, lra: 3 });
    expect(side.peakDb).toBeCloseTo(-6.0206, 3);
    expect(side.rmsDb).toBeCloseTo(-20, 9);
    expect(side.maxTp).toBeCloseTo(-6.0206, 3);
    expect([side.holdDb, side.holdT]).toEqual([side.peakDb, clock.now()]);
    const held = side.holdDb;
    await clock.advance(100);
    send(outputMeter, 0.1);
    expect(side.peakDb).toBeCloseTo(-6.0206 - 2.4, 3);
    expect(side.holdDb).toBe(held);
    await clock.advance(1500);
    send(outputMeter, 0.1);
    expect(side.holdDb).toBeCloseTo(-20, 9);
    expect(side.clipT).toBe(-Infinity);
    send(outputMeter, 0.989);
    expect(side.clipT).toBe(clock.now());
    send(outputMeter, 0);
    expect(side.peakDb).toBeCloseTo(20 * Math.log10(0.989) - 2.4, 6);
    expect(output.meters.input.m).toBe(-Infinity);
  });

  // Readings of the output meter every 100 ms for `ms`, at `peak`.
  const quietFor = async (clock: FakeClock, node: FakeWorklet, ms: number, peak = 0) => {
    for (let t = 0; t < ms; t += 100) {
      await clock.advance(100);
      send(node, peak);
    }
  };

  it("rests the context after 5 s without a sound while nothing is busy, and runs it again before what comes next", async () => {
    const { output, outputMeter, inputMeter, clock, context } = await started();
    let busy = false;
    output.restWhenQuiet(5000, () => busy);
    await quietFor(clock, outputMeter, 4900);
    expect(context.suspends).toBe(0);
    // A sound, then a busy studio, each start the wait again.
    send(outputMeter, 0.01);
    await quietFor(clock, outputMeter, 4900);
    busy = true;
    await quietFor(clock, outputMeter, 6000);
    expect(context.suspends).toBe(0);
    busy = false;
    // The input meter's readings are no sound of the context.
    await quietFor(clock, outputMeter, 2500);
    send(inputMeter, 0.5);
    await quietFor(clock, outputMeter, 2500);
    expect([context.suspends, context.state]).toEqual([1, "suspended"]);
    // Meter readings of posted samples go on while it rests, and do not suspend it again.
    await quietFor(clock, outputMeter, 6000);
    expect(context.suspends).toBe(1);
    // Whatever plays next asks for the context first: it runs again once the answer comes.
    const resumes = context.resumes;
    await output.ensureContext();
    expect([context.resumes, context.state]).toEqual([resumes + 1, "running"]);
    await quietFor(clock, outputMeter, 4900);
    expect(context.suspends).toBe(1);
    await quietFor(clock, outputMeter, 100);
    expect(context.suspends).toBe(2);
  });

  it("never rests the context unless asked to", async () => {
    const { outputMeter, clock, context } = await started();
    await quietFor(clock, outputMeter, 20000);
    expect([context.suspends, context.state]).toEqual([0, "running"]);
  });

  it("resets a side at once and posts the reset; feeds the input meter the native input's figures", async () => {
    const { output, inputMeter, outputMeter } = await started();
    send(inputMeter, 0.5);
    output.resetMeter("input");
    expect(inputMeter.port.posted.at(-1)).toEqual({ message: { reset: true }, transfer: [] });
    expect(output.meters.input).toMatchObject({ i: -Infinity, lra: 0, maxTp: -Infinity, m: -20 });
    expect(outputMeter.port.posted).toEqual([]);
    const figures = { frames: 4410, weighted: 2, squares: 1, peak: 0.25, truePeak: 0.5 };
    output.feedInputMeter(figures, 44100);
    expect(inputMeter.port.posted.at(-1)).toEqual({ message: { figures, rate: 44100 }, transfer: [] });
  });
});
