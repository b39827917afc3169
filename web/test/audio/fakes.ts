// Stand-ins for the page's clock, audio context and video element, with settable times
// and nodes that record what was done to them.
import type { AudioHost } from "../../src/audio/audio_output";
import type { Clock } from "../../src/audio/clock";

interface Timer {
  id: number;
  at: number;
  every: number | null;
  run: () => void;
}

export class FakeClock implements Clock {
  private time = 1000;
  private timers: Timer[] = [];
  private nextId = 1;

  now(): number {
    return this.time;
  }

  setTimeout(run: () => void, ms: number): number {
    this.timers.push({ id: this.nextId, at: this.time + ms, every: null, run });
    return this.nextId++;
  }

  setInterval(run: () => void, ms: number): number {
    this.timers.push({ id: this.nextId, at: this.time + ms, every: ms, run });
    return this.nextId++;
  }

  clearTimeout(id: number): void {
    this.timers = this.timers.filter((timer) => timer.id !== id);
  }

  clearInterval(id: number): void {
    this.clearTimeout(id);
  }

  // The timers and intervals set and not yet over.
  pending(): number {
    return this.timers.length;
  }

  // Moves time on by `ms`, running due timers in order and letting promises settle after each.
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.time = Math.max(this.time, due.at);
      if (due.every === null) this.clearTimeout(due.id);
      else due.at += due.every;
      due.run();
      await settle();
    }
    this.time = end;
    await settle();
  }
}

export async function settle(): Promise<void> {
  for (let k = 0; k < 20; k++) await Promise.resolve();
}

export type Automation = [kind: "set" | "ramp", value: number, time: number];

export class FakeParam {
  readonly events: Automation[] = [];
  constructor(public value: number) {}
  setValueAtTime(value: number, time: number): this {
    this.events.push(["set", value, time]);
    return this;
  }
  linearRampToValueAtTime(value: number, time: number): this {
    this.events.push(["ramp", value, time]);
    return this;
  }
}

export class FakeNode {
  connections: { node: unknown; output: number; input: number }[] = [];
  disconnects = 0;
  channelCount = 2;
  channelCountMode = "max";
  channelInterpretation = "speakers";
  constructor(readonly context: FakeContext) {}
  connect<T>(node: T, output = 0, input = 0): T {
    this.connections.push({ node, output, input });
    return node;
  }
  disconnect(): void {
    this.connections = [];
    this.disconnects++;
  }
  feeds(node: unknown): boolean {
    return this.connections.some((c) => c.node === node);
  }
}

export class FakeGain extends FakeNode {
  readonly gain = new FakeParam(1);
}

export class FakeSource extends FakeNode {
  buffer: FakeBuffer | null = null;
  started: { when: number; offset: number } | null = null;
  stoppedAt: number | null = null;
  onended: (() => void) | null = null;
  start(when = 0, offset = 0): void {
    this.started = { when, offset };
  }
  stop(when = this.context.currentTime): void {
    this.stoppedAt = when;
  }
}

export class FakeOscillator extends FakeSource {
  readonly frequency = new FakeParam(440);
}

export class FakePort {
  readonly posted: { message: unknown; transfer: unknown[] }[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  postMessage(message: unknown, transfer: unknown[] = []): void {
    this.posted.push({ message, transfer });
  }
}

export class FakeWorklet extends FakeNode {
  readonly port = new FakePort();
  constructor(
    context: FakeContext,
    readonly name: string,
    readonly options: AudioWorkletNodeOptions,
  ) {
    super(context);
  }
}

export class FakeBuffer {
  constructor(
    readonly numberOfChannels: number,
    readonly length: number,
    readonly sampleRate = 48000,
  ) {}
  get duration(): number {
    return this.length / this.sampleRate;
  }
  getChannelData(): Float32Array {
    return new Float32Array(Math.min(this.length, 4800));
  }
}

export class FakeDestination extends FakeNode {
  maxChannelCount = 2;
}

export class FakeContext {
  currentTime = 0;
  sampleRate = 48000;
  baseLatency = 0.01;
  outputLatency = 0.02;
  state = "suspended";
  resumes = 0;
  suspends = 0;
  stamp = { contextTime: 0, performanceTime: 0 };
  readonly destination = new FakeDestination(this);
  readonly modules: string[] = [];
  readonly audioWorklet = {
    addModule: async (url: string) => {
      this.modules.push(url);
    },
  };
  readonly gains: FakeGain[] = [];
  readonly sources: FakeSource[] = [];
  readonly oscillators: FakeOscillator[] = [];
  readonly splitters: FakeNode[] = [];
  readonly mergers: { node: FakeNode; inputs: number }[] = [];
  readonly elementSources: FakeNode[] = [];
  readonly streamSources: FakeNode[] = [];

  getOutputTimestamp() {
    return { ...this.stamp };
  }
  resume(): Promise<void> {
    this.resumes++;
    this.state = "running";
    return Promise.resolve();
  }
  suspend(): Promise<void> {
    this.suspends++;
    this.state = "suspended";
    return Promise.resolve();
  }
  createGain(): FakeGain {
    const node = new FakeGain(this);
    this.gains.push(node);
    return node;
  }
  createBufferSource(): FakeSource {
    const node = new FakeSource(this);
    this.sources.push(node);
    return node;
  }
  createOscillator(): FakeOscillator {
    const node = new FakeOscillator(this);
    this.oscillators.push(node);
    return node;
  }
  createChannelSplitter(): FakeNode {
    const node = new FakeNode(this);
    this.splitters.push(node);
    return node;
  }
  createChannelMerger(inputs: number): FakeNode {
    const node = new FakeNode(this);
    this.mergers.push({ node, inputs });
    return node;
  }
  createMediaElementSource(): FakeNode {
    const node = new FakeNode(this);
    this.elementSources.push(node);
    return node;
  }
  createMediaStreamSource(): FakeNode {
    const node = new FakeNode(this);
    this.streamSources.push(node);
    return node;
  }
}

// An audio host over one fake context; its worklet nodes are kept by name.
export function fakeHost(clock = new FakeClock(), context = new FakeContext()) {
  const worklets: FakeWorklet[] = [];
  const host: AudioHost = {
    clock,
    createContext: () => context as unknown as AudioContext,
    createWorklet: (ctx, name, options) => {
      const node = new FakeWorklet(ctx as unknown as FakeContext, name, options);
      worklets.push(node);
      return node as unknown as AudioWorkletNode;
    },
    canSetSink: () => false,
    worklets: { tap: "/tap-worklet.js", meter: "/meter-worklet.js" },
  };
  return { host, clock, context, worklets };
}

type FrameCallback = (now: number, frame: { mediaTime: number; expectedDisplayTime?: number }) => void;

// A video element whose frames, seeks and errors the test presents by hand.
export class FakeVideo extends EventTarget {
  paused = true;
  ended = false;
  seeking = false;
  readyState = 4;
  duration = 60;
  error: MediaError | null = null;
  volume = 1;
  muted = false;
  playbackRate = 1;
  src = "http://media/picture.mp4";
  currentSrc = this.src;
  loads = 0;
  plays = 0;
  private time = 0;
  readonly seeks: number[] = [];
  private frameCallbacks = new Map<number, FrameCallback>();
  private nextFrameCallback = 1;

  // When set, the media time runs with this function (as playing does) until a frame or seek.
  follow: (() => number) | null = null;

  get currentTime(): number {
    return this.follow ? this.follow() : this.time;
  }
  set currentTime(t: number) {
    this.follow = null;
    this.time = t;
    this.seeks.push(t);
  }
  getAttribute(name: string): string | null {
    return name === "src" ? this.src || null : null;
  }
  requestVideoFrameCallback(callback: FrameCallback): number {
    const id = this.nextFrameCallback++;
    this.frameCallbacks.set(id, callback);
    return id;
  }
  present(mediaTime: number, expectedDisplayTime: number): void {
    this.follow = null;
    this.time = mediaTime;
    const callbacks = [...this.frameCallbacks.values()];
    this.frameCallbacks.clear();
    for (const callback of callbacks) callback(expectedDisplayTime, { mediaTime, expectedDisplayTime });
  }
  cancelVideoFrameCallback(id: number): void {
    this.frameCallbacks.delete(id);
  }
  // The frame callbacks waiting now.
  frameWatchers(): number {
    return this.frameCallbacks.size;
  }
  play(): Promise<void> {
    this.plays++;
    this.paused = false;
    this.dispatchEvent(new Event("play"));
    this.dispatchEvent(new Event("playing"));
    return Promise.resolve();
  }
  pause(): void {
    this.paused = true;
    this.dispatchEvent(new Event("pause"));
  }
  load(): void {
    this.loads++;
    this.error = null;
  }
  fire(name: string): void {
    this.dispatchEvent(new Event(name));
  }
}
