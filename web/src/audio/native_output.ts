// The native output: the one object through which the page's timed sounds play. It opens the
// output device once, starts, edits and stops plays in film time, and keeps the film clock
// its "clock" messages give (the film second heard at a host time on the audio clock). Tap
// blocks of the mixed output go to the output meter; "ended" ends a play.
import { parseOutputMessage, type OutputLevelsMessage, type OutputMessage, type OutputTapMessage } from "./output_messages";

export interface OpenedOutput {
  epoch: number;
  rate: number;
  channels: number;
  bufferMs: number;
}

// A sound as the native mixer takes it: a take or guide (a WAV file of the project, by its
// path in the project) or the film's bed from the play's start, shaped as bed_audio shapes it.
// A sound the page made: base64 of mono float samples at the output's rate, panned.
// A long file of the project (the master), on the film from its start, is decoded a piece at
// a time as it plays.
export type OutputSound = { file: string } | { bed: true; shape?: unknown } | { pcm: string; pan?: number } | { long: string };

// Samples the page holds as the mixer takes them: mono floats at the output's rate, in
// base64 (the mixer takes at most a minute of them in one sound).
export function pcmSound(samples: Float32Array): OutputSound {
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { pcm: btoa(binary) };
}

export interface OutputClip {
  key: string;
  at: number; // film s
  sound: OutputSound;
  gainDb: number;
  // The mixer group it sums into, its fades (s) and its level lane ([film s, dB]).
  group?: string;
  fadeIn?: number;
  fadeOut?: number;
  env?: [number, number][];
}

// A bus of the mix desk: a role, the dialogue, the bed, the master.
export interface OutputGroup {
  db: number;
  mute?: boolean;
  pan?: number;
  parent?: string;
}
export type OutputGroups = Record<string, OutputGroup>;

export interface OutputBeep {
  at: number; // film s
  frequency: number;
  duration: number;
  level: number;
}

export interface PlayRequest {
  id: string | null; // the project whose files the clips name
  from: number;
  until: number;
  clips: OutputClip[];
  beeps: OutputBeep[];
  volume: number; // of the film's bed
  mute: boolean;
  groups?: OutputGroups;
}

export interface PlayAnswer {
  token: number;
  host: number; // ms on the audio clock at which film `from` is heard
}

export interface OutputEdit {
  id: string | null;
  add?: OutputClip[];
  remove?: string[];
  gains?: Record<string, number>;
  // Every group of the play from now on.
  groups?: OutputGroups;
}

// The native commands and the mapping between the audio clock and the page's clock.
// A clip as the command takes it: the sound's fields beside the placement.
export type WireClip = Omit<OutputClip, "sound"> & OutputSound;

// The device (by its label; null: the system's default) and channel pair the output opens on.
export interface OutputRoute {
  device: string | null;
  pair: number;
}

export interface OutputHost {
  open(onMessage: (message: ArrayBuffer) => void, route: OutputRoute): Promise<OpenedOutput>;
  close(epoch: number): Promise<unknown>;
  play(args: Omit<PlayRequest, "clips"> & { epoch: number; clips: WireClip[] }): Promise<PlayAnswer>;
  edit(args: Omit<OutputEdit, "add"> & { token: number; add?: WireClip[] }): Promise<boolean>;
  stop(token: number): Promise<unknown>;
  cue(id: string, from: number, until: number): Promise<unknown>;
  // Audio clock (ms) to page performance time (ms) and back.
  toPerformance(host: number): number;
  toHost(perf: number): number;
  reportError(error: unknown): void;
}

// Where a play is heard: film second `film` at host time `host`.
interface Anchor {
  token: number;
  film: number;
  host: number;
}

const wire = ({ sound, ...clip }: OutputClip): WireClip => ({ ...clip, ...sound });

export class NativeOutput {
  onTap: ((block: OutputTapMessage) => void) | null = null;
  onEnded: ((token: number) => void) | null = null;
  onLevels: ((levels: OutputLevelsMessage) => void) | null = null;
  // The device went away: nothing plays until an output is opened again.
  onLost: (() => void) | null = null;
  underflows = 0;
  route: OutputRoute = { device: null, pair: 0 };
  private opened: OpenedOutput | null = null;
  private opening: Promise<OpenedOutput> | null = null;
  private anchor: Anchor | null = null;
  // Where the play's answer put its start: a device runs a little off the host clock's rate,
  // so a moment near the start is placed from there, not from the newest anchor seconds on.
  private start: Anchor | null = null;
  private token = 0;
  private tapped = 0; // the output frame after the last one tapped

  constructor(private readonly host: OutputHost) {}

  // Opens the device once; a lost device is opened again by the next call.
  ensureOpen(): Promise<OpenedOutput> {
    this.opening ??= this.host.open((message) => this.receive(message), this.route).then(
      (opened) => {
        this.tapped = 0;
        return (this.opened = opened);
      },
      (failure: unknown) => {
        this.opening = null;
        throw failure;
      },
    );
    return this.opening;
  }

  // Opens the output on another device or pair; on a failure the previous route is opened
  // again and the failure thrown.
  async reroute(route: OutputRoute): Promise<OpenedOutput> {
    const previous = this.route;
    this.close();
    this.route = route;
    try {
      return await this.ensureOpen();
    } catch (failure) {
      this.route = previous;
      void this.ensureOpen().catch(() => {});
      throw failure;
    }
  }

  // Starts a play, replacing any other; answers its token.
  async play(request: PlayRequest): Promise<number> {
    const opened = await this.ensureOpen();
    const answer = await this.host.play({ ...request, epoch: opened.epoch, clips: request.clips.map(wire) });
    this.token = answer.token;
    this.anchor = this.start = { token: answer.token, film: request.from, host: answer.host };
    return answer.token;
  }

  edit(token: number, edit: OutputEdit): Promise<boolean> {
    return this.host.edit({ ...edit, token, add: edit.add?.map(wire) });
  }

  // Has the film's sound of [from, until) decoded for a play to come; a failed decode is
  // the play's to report.
  cue(id: string, from: number, until: number): void {
    this.host.cue(id, from, until).catch(() => {});
  }

  stop(token: number): void {
    if (token === this.token) {
      this.token = 0;
      this.anchor = null;
    }
    this.host.stop(token).catch(() => {});
  }

  close(): void {
    const opened = this.opened;
    this.opened = null;
    this.opening = null;
    this.anchor = null;
    this.token = 0;
    if (opened) this.host.close(opened.epoch).catch(() => {});
  }

  // The rate of the open output; none while it is not open.
  openedRate(): number | null {
    return this.opened?.rate ?? null;
  }

  // The current play's token, 0 with none.
  playing(): number {
    return this.token;
  }

  // The performance time at which film time 0 is heard; null with no play.
  offset(): number | null {
    return this.perfAt(0);
  }

  // Whether the film clock runs: a play is heard.
  running(): boolean {
    return this.anchor !== null;
  }

  // The film second heard at a host time (ms on the audio clock), from the play's start or
  // its newest clock, whichever lies nearer; null with no play.
  filmAtHost(host: number): number | null {
    const latest = this.anchor;
    if (!latest) return null;
    const start = this.start;
    const anchor = start?.token === latest.token && Math.abs(host - start.host) < Math.abs(host - latest.host) ? start : latest;
    return anchor.film + (host - anchor.host) / 1000;
  }

  // The host time at which film second t is heard; null with no play.
  hostAt(t: number): number | null {
    const anchor = this.anchor;
    return anchor ? anchor.host + (t - anchor.film) * 1000 : null;
  }

  // The film second heard at page performance time p.
  filmAt(p: number): number | null {
    return this.filmAtHost(this.host.toHost(p));
  }

  perfAt(t: number): number | null {
    const host = this.hostAt(t);
    return host === null ? null : this.host.toPerformance(host);
  }

  private receive(data: ArrayBuffer): void {
    let message: OutputMessage;
    try {
      message = parseOutputMessage(data);
    } catch (failure) {
      this.host.reportError(failure);
      return;
    }
    if (!this.opened || message.epoch !== this.opened.epoch) return;
    switch (message.kind) {
      case "clock":
        this.underflows = message.underflows;
        if (message.token !== 0 && message.token === this.token && Number.isFinite(message.film)) {
          this.anchor = { token: message.token, film: message.film, host: message.host };
        }
        return;
      case "tap": {
        // A stretch written again comes again: only frames not yet tapped go on, as copies.
        const skip = Math.max(0, this.tapped - message.f0);
        const frames = message.left.length;
        this.tapped = Math.max(this.tapped, message.f0 + frames);
        if (skip < frames) this.onTap?.({ ...message, f0: message.f0 + skip, left: message.left.slice(skip), right: message.right.slice(skip) });
        return;
      }
      case "levels":
        this.onLevels?.(message);
        return;
      case "ended":
        if (message.token === this.token) {
          this.token = 0;
          this.anchor = null;
        }
        this.onEnded?.(message.token);
        return;
      case "lost": {
        const token = this.token;
        this.opened = null;
        this.opening = null;
        this.anchor = null;
        this.token = 0;
        this.onEnded?.(token);
        this.onLost?.();
      }
    }
  }
}
