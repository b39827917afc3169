// A stand-in for the native output: its commands answer as the native side does, and it
// keeps what the mixer would play (each clip's film start and the film second it is first
// heard from) and sends the channel's clock messages as the native side encodes them.
import type { OpenedOutput, OutputEdit, OutputHost, PlayAnswer, PlayRequest, WireClip } from "../../src/audio/native_output";
import type { FakeClock } from "./fakes";

export function clockMessage(m: { epoch: number; token: number; underflows?: number; frame?: number; host: number; film: number }): ArrayBuffer {
  const buffer = new ArrayBuffer(40);
  const view = new DataView(buffer);
  view.setUint32(0, 3, true);
  view.setUint32(4, m.epoch, true);
  view.setUint32(8, m.token, true);
  view.setUint32(12, m.underflows ?? 0, true);
  view.setFloat64(16, m.frame ?? 0, true);
  view.setFloat64(24, m.host, true);
  view.setFloat64(32, m.film, true);
  return buffer;
}

export function tapMessage(epoch: number, rate: number, f0: number, left: number[], right: number[]): ArrayBuffer {
  const buffer = new ArrayBuffer(24 + 8 * left.length);
  const view = new DataView(buffer);
  view.setUint32(0, 4, true);
  view.setUint32(4, epoch, true);
  view.setUint32(8, rate, true);
  view.setUint32(12, left.length, true);
  view.setFloat64(16, f0, true);
  new Float32Array(buffer, 24, left.length).set(left);
  new Float32Array(buffer, 24 + 4 * left.length, left.length).set(right);
  return buffer;
}

export function endedMessage(epoch: number, token: number): ArrayBuffer {
  const buffer = new ArrayBuffer(12);
  const view = new DataView(buffer);
  view.setUint32(0, 5, true);
  view.setUint32(4, epoch, true);
  view.setUint32(8, token, true);
  return buffer;
}

// A clip as the mixer holds it: where the film places it and from which film second on it
// is heard (the play's start, or for an edit the film heard when it came).
export interface Heard {
  clip: WireClip;
  heardFrom: number;
}

export interface FakePlay {
  token: number;
  request: Omit<PlayRequest, "clips"> & { epoch: number; clips: WireClip[] };
  host: number;
  heard: Heard[];
  stopped: boolean;
}

export class FakeOutput implements OutputHost {
  // The audio clock runs `hostAhead` ms ahead of the page's clock; film `from` is heard
  // `leadMs` after a play is answered.
  hostAhead = 5000;
  leadMs = 60;
  epoch = 7;
  plays: FakePlay[] = [];
  stops: number[] = [];
  cues: [string, number, number][] = [];
  edits: { token: number; edit: Omit<OutputEdit, "add"> & { add?: WireClip[] } }[] = [];
  // Holds each answer of play until released, when set.
  holdPlays = false;
  private held: (() => void)[] = [];
  private send: ((message: ArrayBuffer) => void) | null = null;
  private nextToken = 1;

  constructor(private readonly clock: FakeClock) {}

  async open(onMessage: (message: ArrayBuffer) => void): Promise<OpenedOutput> {
    this.send = onMessage;
    return { epoch: this.epoch, rate: 48000, channels: 2, bufferMs: 400 };
  }

  async close(): Promise<unknown> {
    return null;
  }

  async play(args: FakePlay["request"]): Promise<PlayAnswer> {
    for (const play of this.plays) play.stopped = true;
    const token = this.nextToken++;
    if (this.holdPlays) await new Promise<void>((release) => this.held.push(release));
    const host = this.clock.now() + this.hostAhead + this.leadMs;
    this.plays.push({ token, request: args, host, stopped: false, heard: args.clips.map((clip) => ({ clip, heardFrom: args.from })) });
    return { token, host };
  }

  releasePlays(): void {
    for (const release of this.held.splice(0)) release();
  }

  async edit(args: Omit<OutputEdit, "add"> & { token: number; add?: WireClip[] }): Promise<boolean> {
    const { token, ...edit } = args;
    this.edits.push({ token, edit });
    const play = this.current();
    if (!play || play.token !== token) return false;
    const now = this.filmHeard(play);
    for (const clip of edit.add ?? []) play.heard.push({ clip, heardFrom: Math.max(now, clip.at) });
    return true;
  }

  async stop(token: number): Promise<unknown> {
    this.stops.push(token);
    const play = this.plays.find((p) => p.token === token);
    if (play) play.stopped = true;
    return null;
  }

  async cue(id: string, from: number, until: number): Promise<unknown> {
    this.cues.push([id, from, until]);
    return 0;
  }

  toPerformance(host: number): number {
    return host - this.hostAhead;
  }

  toHost(perf: number): number {
    return perf + this.hostAhead;
  }

  reportError(error: unknown): void {
    throw error;
  }

  current(): FakePlay | undefined {
    const last = this.plays.at(-1);
    return last && !last.stopped ? last : undefined;
  }

  // The film second the output plays now (before its start: the start).
  filmHeard(play: FakePlay): number {
    return play.request.from + Math.max(0, this.clock.now() + this.hostAhead - play.host) / 1000;
  }

  // Sends a clock message of the current play, its host time moved by `shiftMs`.
  tick(shiftMs = 0, underflows = 0): void {
    const play = this.current();
    if (!play) return;
    const host = this.clock.now() + this.hostAhead;
    this.send?.(clockMessage({ epoch: this.epoch, token: play.token, underflows, host: host + shiftMs, film: this.filmHeard(play) }));
  }

  message(data: ArrayBuffer): void {
    this.send?.(data);
  }
}
