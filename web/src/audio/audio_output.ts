// The window's one audio context: the output bus every voice and beep reaches, the two
// loudness meters, the routing to a channel pair of the device, count-in beeps and the
// conversion between context time and the performance clock.
import type { Clock } from "./clock";
import { engineFailure } from "./failures";
import type { BlockFigures, MeterMessage, MeterReading } from "./messages";
import { applyReading, newMeterSide, resetSide, type MeterSide } from "./meter_side";
import { contextOfPerf, perfOfContext, type TimeSource } from "./time_map";

// What the output needs of the page: how to make its context and worklet nodes.
export interface AudioHost {
  clock: Clock;
  createContext(): AudioContext;
  createWorklet(context: AudioContext, name: string, options: AudioWorkletNodeOptions): AudioWorkletNode;
  canSetSink(): boolean;
  worklets: { tap: string; meter: string };
}

export type MeterSideName = "input" | "output";

export interface Beep {
  o: OscillatorNode;
  c: number;
}

export class AudioOutput {
  ctx: AudioContext | null = null;
  out: GainNode | null = null;
  userLatencyMs = 0;
  silenced = "";
  readonly meters: Record<MeterSideName, MeterSide> = { input: newMeterSide(), output: newMeterSide() };
  private pair: GainNode | null = null;
  private pairRoute: AudioNode[] = [];
  private meterNodes: Partial<Record<MeterSideName, AudioWorkletNode>> = {};
  private creating: Promise<AudioContext> | null = null;
  private waiting: ((context: AudioContext) => void)[] = [];
  private rest: { afterMs: number; busy: () => boolean } | null = null;
  private resting = false;
  private lastSound = -Infinity;
  private readonly time: TimeSource;

  constructor(private readonly host: AudioHost) {
    const output = this;
    this.time = {
      get context() {
        return output.context();
      },
      now: () => host.clock.now(),
      latency: () => output.outputLatency(),
    };
  }

  // Creates the context on first use; resumes it whenever it is not running.
  // A context that rests is running again once this resolves, so what is scheduled next
  // runs on its clock.
  async ensureContext(): Promise<AudioContext> {
    this.creating ??= this.create();
    const context = await this.creating;
    this.lastSound = this.host.clock.now();
    if (this.resting) {
      this.resting = false;
      await context.resume().catch(() => {});
    } else if (context.state !== "running") void context.resume().catch(() => {});
    return context;
  }

  // Lets the context rest (suspended) once nothing has sounded on it for `afterMs` while
  // nothing is `busy`: a running context renders silence all along, which kept an idle
  // studio's web process at about a tenth of a core. Its meters still meter the samples
  // posted to them. Only where nothing reaches the context but through `ensureContext`
  // (inside the desktop shell, where the native output plays and records).
  restWhenQuiet(afterMs: number, busy: () => boolean): void {
    this.rest = { afterMs, busy };
  }

  // Every sound on the context passes the output meter, whose readings tell whether it sounds.
  private restIfQuiet(reading: MeterReading, now: number): void {
    const context = this.ctx;
    if (!this.rest || this.resting || !context || context.state !== "running") return;
    if (reading.peak > 0 || this.rest.busy()) this.lastSound = now;
    else if (now - this.lastSound >= this.rest.afterMs) {
      this.resting = true;
      void context.suspend().catch(() => {});
    }
  }

  private async create(): Promise<AudioContext> {
    const context = this.host.createContext();
    await context.audioWorklet.addModule(this.host.worklets.tap);
    await context.audioWorklet.addModule(this.host.worklets.meter);
    const out = context.createGain();
    const pair = context.createGain();
    pair.channelCount = 2;
    pair.channelCountMode = "explicit";
    pair.channelInterpretation = "speakers";
    out.connect(pair);
    pair.connect(context.destination);
    this.ctx = context;
    this.out = out;
    this.pair = pair;
    this.meterNodes = { input: this.meterNode(context, "input", 1), output: this.meterNode(context, "output", 2) };
    out.connect(this.meterNodes.output!);
    for (const run of this.waiting.splice(0)) run(context);
    return context;
  }

  private meterNode(context: AudioContext, side: MeterSideName, channelCount: number): AudioWorkletNode {
    const node = this.host.createWorklet(context, "meter", {
      channelCount,
      channelCountMode: "explicit",
      channelInterpretation: "discrete",
    });
    node.port.onmessage = (event: MessageEvent<MeterReading>) => {
      const now = this.host.clock.now();
      applyReading(this.meters[side], event.data, now);
      if (side === "output") this.restIfQuiet(event.data, now);
    };
    // A node that reaches the destination keeps running; the zero gain keeps it silent.
    const silent = context.createGain();
    silent.gain.value = 0;
    node.connect(silent);
    silent.connect(context.destination);
    return node;
  }

  whenContext(run: (context: AudioContext) => void): void {
    if (this.ctx) run(this.ctx);
    else this.waiting.push(run);
  }

  context(): AudioContext {
    if (!this.ctx) throw engineFailure("audioOff");
    return this.ctx;
  }

  outputBus(): GainNode {
    if (!this.out) throw engineFailure("audioOff");
    return this.out;
  }

  // The output meter node, for sound that is metered without passing the bus.
  outputMeter(): AudioWorkletNode {
    const node = this.meterNodes.output;
    if (!node) throw engineFailure("audioOff");
    return node;
  }

  outputLatency(): number {
    if (!this.ctx) return 0;
    return (this.ctx.baseLatency || 0) + (this.ctx.outputLatency || 0);
  }

  canChooseOutput(): boolean {
    return this.host.canSetSink();
  }

  perfOfContext(t: number): number {
    return perfOfContext(this.time, t);
  }

  contextOfPerf(p: number): number {
    return contextOfPerf(this.time, p);
  }

  // Sends the output to channels 2p + 1 and 2p + 2 of the device (p = 0: its first pair,
  // or its one channel); false when the device has too few channels or there is no context.
  routeOutputPair(p: number): boolean {
    const context = this.ctx;
    const pair = this.pair;
    if (!context || !pair) return false;
    const destination = context.destination;
    const most = destination.maxChannelCount;
    if (p > 0 && most < 2 * p + 2) return false;
    pair.disconnect();
    for (const node of this.pairRoute.splice(0)) node.disconnect();
    if (p === 0) {
      destination.channelCount = Math.min(2, Math.max(1, most));
      destination.channelInterpretation = "speakers";
      pair.connect(destination);
      return true;
    }
    destination.channelCount = 2 * p + 2;
    destination.channelInterpretation = "discrete";
    const splitter = context.createChannelSplitter(2);
    const merger = context.createChannelMerger(2 * p + 2);
    pair.connect(splitter);
    splitter.connect(merger, 0, 2 * p);
    splitter.connect(merger, 1, 2 * p + 1);
    merger.connect(destination);
    this.pairRoute = [splitter, merger];
    return true;
  }

  // A count-in beep heard at the performance time; none when that is under 5 ms away.
  beep(perf: number, frequency = 1000, duration = 0.07, level = 0.22): Beep | null {
    const context = this.context();
    const c = this.contextOfPerf(perf);
    if (c < context.currentTime + 0.005) return null;
    const o = context.createOscillator();
    o.frequency.value = frequency;
    const envelope = context.createGain();
    envelope.gain.setValueAtTime(0, c);
    envelope.gain.linearRampToValueAtTime(level, c + 0.003);
    envelope.gain.setValueAtTime(level, c + duration - 0.008);
    envelope.gain.linearRampToValueAtTime(0, c + duration);
    o.connect(envelope);
    envelope.connect(this.outputBus());
    o.start(c);
    o.stop(c + duration + 0.02);
    return { o, c };
  }

  // The native input's figures of one block of the metered channel.
  feedInputMeter(figures: BlockFigures, rate: number): void {
    const message: MeterMessage = { figures, rate };
    this.meterNodes.input?.port.postMessage(message);
  }

  // The output's own samples (the native output's taps), metered in place of the bus.
  feedOutputMeter(left: Float32Array, right: Float32Array, rate: number): void {
    const message: MeterMessage = { pcm: left, right, rate };
    this.meterNodes.output?.port.postMessage(message, [left.buffer as ArrayBuffer, right.buffer as ArrayBuffer]);
  }

  // The input meter node, which the web input engine's tap feeds.
  inputMeter(): AudioWorkletNode {
    const node = this.meterNodes.input;
    if (!node) throw engineFailure("audioOff");
    return node;
  }

  resetMeter(side: MeterSideName): void {
    const message: MeterMessage = { reset: true };
    this.meterNodes[side]?.port.postMessage(message);
    resetSide(this.meters[side]);
  }
}

export function stopSource(node: AudioScheduledSourceNode): void {
  node.onended = null;
  try {
    node.stop();
  } catch {
    // A source that never started or already stopped.
  }
}
