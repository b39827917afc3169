// The capture engine: one open input, its per-channel levels, and at most one running
// capture that collects the metered channel (and, when asked, every channel), places its
// first sample on the performance clock and streams it to the journal.
import { joinChunks, WavePeaks, type Chunk } from "./capture_buffer";
import { engineFailure } from "./failures";
import type { BlockRecord, InputDeviceEntry, InputEngine, InputInfo } from "./input_engine";
import { JournalStreamer, type JournalSink } from "./journal_streamer";

export interface CaptureHost {
  now(): number;
  hasContext(): boolean;
  userLatencyMs(): number;
  nextFrame(): Promise<void>;
}

interface AllChannels {
  f0: number;
  pcm: Float32Array[];
}

interface RunningCapture {
  owner: object;
  epoch: number;
  chunks: Chunk[];
  all: AllChannels[] | null;
  at: number | null;
  atHost: number | null;
  peak: number;
  sq: number;
  n: number;
  sr: number;
  gaps: number;
  journal: JournalStreamer | null;
  jumps: number;
  wave: WavePeaks | null;
  // The moment (performance ms) the capture ends at once its samples reach it, and what
  // waits for that.
  until: number | null;
  reached: (() => void) | null;
  lost: boolean;
  // Where the samples received so far end (performance ms).
  end: number | null;
}

export interface CaptureResult {
  pcm: Float32Array;
  f0: number;
  sr: number;
  at: number;
  // The first sample on the native audio clock, placed as `at` is; none from a web engine.
  atHost: number | null;
  peak: number;
  rms: number;
  gaps: number;
  chans: Float32Array[] | null;
  journaled: Promise<boolean>;
  syncWarn: boolean;
}

// What a channel's level keeps of itself over 40 ms.
const levelFall = 0.85;
const levelFallSeconds = 0.04;
// How long past its length a timed capture may wait for samples.
const captureForSlackMs = 3000;

export class CaptureEngine {
  info: InputInfo | null = null;
  channel = 0;
  levels: number[] = [];
  residualMs = 0;
  onLost: (() => void) | null = null;
  onChannels: ((count: number) => void) | null = null;
  private capture: RunningCapture | null = null;
  private losses = 0;

  constructor(
    private readonly engine: InputEngine,
    private readonly host: CaptureHost,
  ) {
    engine.onBlock = (block) => this.onBlock(block);
    engine.onPeaks = (peaks, seconds) => this.updateLevels(peaks, seconds);
    engine.onLost = () => {
      this.losses++;
      if (this.capture) this.capture.lost = true;
      this.reachedEnd(this.capture);
      this.onLost?.();
    };
  }

  async openInput(device: string | null): Promise<InputInfo> {
    if (this.capture) throw engineFailure("inputBusy");
    this.info = null;
    const info = await this.engine.open(device);
    this.info = info;
    this.levels = new Array<number>(info.channels).fill(0);
    this.engine.meterChannel(this.channel);
    return info;
  }

  closeInput(): void {
    this.engine.close();
    this.info = null;
  }

  dropCapture(): void {
    this.capture = null;
    this.engine.takeSamples(false);
  }

  capturing(): boolean {
    return this.capture !== null;
  }

  setMeterChannel(n: number): void {
    this.channel = n;
    this.engine.meterChannel(n);
  }

  inputDevices(): Promise<InputDeviceEntry[]> {
    return this.engine.devices();
  }

  inputLatencyMs(): number {
    return this.engine.inputLatency() * 1000 + this.residualMs + this.host.userLatencyMs();
  }

  clockJumps(): number {
    return this.engine.clockJumps();
  }

  // The performance time at the start; the first block places the capture itself.
  startCapture(owner: object, journalSink: JournalSink | null, allChannels: boolean): number {
    const info = this.info;
    if (!this.host.hasContext() || !info) throw engineFailure("micOff");
    const chunks: Chunk[] = [];
    this.capture = {
      owner,
      epoch: info.epoch,
      chunks,
      all: allChannels ? [] : null,
      at: null,
      atHost: null,
      peak: 0,
      sq: 0,
      n: 0,
      sr: info.rate,
      gaps: 0,
      journal: journalSink ? new JournalStreamer(chunks, info.rate, journalSink) : null,
      jumps: this.engine.clockJumps(),
      wave: null,
      until: null,
      reached: null,
      lost: false,
      end: null,
    };
    this.engine.takeSamples(true);
    return this.host.now();
  }

  livePeaks(owner: object): { peaks: Float32Array; at: number; atHost: number | null } | null {
    const capture = this.owned(owner);
    if (!capture?.wave || capture.at === null) return null;
    return { peaks: capture.wave.used(), at: capture.at, atHost: capture.atHost };
  }

  capturePeak(owner: object): number {
    return this.owned(owner)?.peak ?? 0;
  }

  capturedFrames(owner: object): number {
    return this.owned(owner)?.n ?? -1;
  }

  // Resolves once the running capture holds every sample the microphone took up to now: its
  // samples arrive late when the page is busy, so a stop waits for the block that reaches
  // this moment (the capture keeps nothing after it), or for the input's loss.
  reach(owner: object): Promise<void> {
    const capture = this.owned(owner);
    const now = this.host.now();
    if (!capture || capture.lost || (capture.end !== null && capture.end >= now)) return Promise.resolve();
    capture.until = now;
    return new Promise<void>((resolve) => {
      const earlier = capture.reached;
      capture.reached = () => {
        earlier?.();
        resolve();
      };
    });
  }

  private reachedEnd(capture: RunningCapture | null): void {
    const reached = capture?.reached;
    if (!capture || !reached) return;
    capture.reached = null;
    reached();
  }

  stopCapture(owner: object): CaptureResult | null {
    const capture = this.owned(owner);
    if (!capture) return null;
    this.capture = null;
    this.reachedEnd(capture);
    this.engine.takeSamples(false);
    const journaled = capture.journal ? capture.journal.finish() : Promise.resolve(false);
    const syncWarn = this.engine.clockJumps() !== capture.jumps;
    const { chunks, sr, gaps } = capture;
    if (chunks.length === 0) {
      const at = this.host.now();
      return { pcm: new Float32Array(0), f0: 0, sr, at, atHost: null, peak: 0, rms: 0, gaps, chans: null, journaled, syncWarn };
    }
    return {
      pcm: joinChunks(chunks),
      f0: chunks[0].f0,
      sr,
      at: capture.at ?? this.host.now(),
      atHost: capture.atHost,
      peak: capture.peak,
      rms: Math.sqrt(capture.sq / Math.max(1, capture.n)),
      gaps,
      chans: capture.all ? joinChannels(capture.all) : null,
      journaled,
      syncWarn,
    };
  }

  // Captures `seconds` of sound, or less when the input is lost or the samples stop coming.
  async captureFor(owner: object, seconds: number, onProgress?: (fraction: number) => void): Promise<CaptureResult | null> {
    const started = this.host.now();
    const losses = this.losses;
    const wanted = seconds * (this.capture?.sr ?? 0);
    for (;;) {
      await this.host.nextFrame();
      const frames = this.capturedFrames(owner);
      if (frames < 0) return null;
      onProgress?.(Math.min(1, frames / wanted));
      const late = this.host.now() - started > seconds * 1000 + captureForSlackMs;
      if (frames >= wanted || this.losses !== losses || late) return this.stopCapture(owner);
    }
  }

  private owned(owner: object): RunningCapture | null {
    return this.capture?.owner === owner ? this.capture : null;
  }

  private onBlock(block: BlockRecord): void {
    const capture = this.capture;
    if (!capture || block.epoch !== capture.epoch || block.pcm.length === 0) return;
    if (capture.until !== null && capture.reached === null) return;
    // Up to the moment the capture ends at: the frames taken before it.
    const length = block.pcm[0].length;
    const kept = capture.until === null ? length : Math.min(length, Math.max(0, Math.round(((capture.until - block.at) * block.rate) / 1000)));
    const pcm = kept === length ? block.pcm : block.pcm.map((channel) => channel.slice(0, kept));
    if (kept > 0) this.addBlock(capture, { ...block, pcm });
    if (kept < length) this.reachedEnd(capture);
  }

  private addBlock(capture: RunningCapture, block: BlockRecord): void {
    let buf = block.pcm[Math.min(this.channel, block.pcm.length - 1)];
    // A view into a larger message would keep all of it alive.
    if (buf.byteOffset !== 0 || buf.byteLength !== buf.buffer.byteLength) buf = buf.slice();
    let peak = 0;
    let sq = 0;
    for (let k = 0; k < buf.length; k++) {
      const x = buf[k];
      const magnitude = Math.abs(x);
      if (magnitude > peak) peak = magnitude;
      sq += x * x;
    }
    if (capture.at === null) {
      capture.at = block.at - this.residualMs - this.host.userLatencyMs();
      capture.atHost = block.host === undefined ? null : block.host - this.residualMs - this.host.userLatencyMs();
      capture.wave = new WavePeaks(block.rate, block.f0);
    } else if (block.gap) {
      capture.gaps++;
    }
    capture.chunks.push({ f0: block.f0, buf });
    capture.wave!.add(block.f0, buf);
    capture.all?.push({ f0: block.f0, pcm: block.pcm });
    capture.peak = Math.max(capture.peak, peak);
    capture.sq += sq;
    capture.n += buf.length;
    capture.end = block.at + (buf.length * 1000) / block.rate;
    capture.journal?.onBlock();
  }

  private updateLevels(peaks: number[], seconds: number): void {
    if (peaks.length !== this.levels.length) {
      this.levels = new Array<number>(peaks.length).fill(0);
      if (this.info) this.info.channels = peaks.length;
      this.onChannels?.(peaks.length);
    }
    const kept = levelFall ** (seconds / levelFallSeconds);
    for (let c = 0; c < peaks.length; c++) this.levels[c] = Math.max(peaks[c], this.levels[c] * kept);
  }
}

// Every channel joined as the metered one; a block that lacked a channel gives zeros.
function joinChannels(all: AllChannels[]): Float32Array[] {
  const count = all.reduce((most, entry) => Math.max(most, entry.pcm.length), 0);
  return Array.from({ length: count }, (_, c) =>
    joinChunks(all.map(({ f0, pcm }) => ({ f0, buf: pcm[c] ?? new Float32Array(pcm[0].length) }))),
  );
}
