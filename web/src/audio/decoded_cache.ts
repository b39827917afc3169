// Decoded audio by address: every take, processed cue and preview is fetched, decoded and
// analysed once, at most three fetches at a time, and kept under 768 MiB of decoded audio
// with the least recently used entries evicted first.
import { text } from "../texts/text";
import type { SpeechSpan } from "./messages";
import { readWav } from "./wav_reader";

export interface Decoded {
  buf: AudioBuffer;
  lufs: number;
  span: SpeechSpan | null;
  peaks: Float32Array;
  qc: { clipped: number };
}

export interface CacheParts {
  ensureContext: () => Promise<BaseAudioContext>;
  analyse: (samples: Float32Array, rate: number) => Promise<Omit<Decoded, "buf">>;
  fetch: (url: string) => Promise<Response>;
  decode: (context: BaseAudioContext, bytes: ArrayBuffer) => AudioBuffer;
}

// A studio WAV as a one-channel buffer, read by our own reader: the web view's decoder
// made a 0-second buffer of odd data followed by its pad byte.
export function wavBuffer(context: BaseAudioContext, bytes: ArrayBuffer): AudioBuffer {
  const { rate, samples } = readWav(bytes);
  const buf = context.createBuffer(1, samples.length, rate);
  buf.copyToChannel(samples, 0);
  return buf;
}

interface Entry {
  project: string;
  bytes: number;
  value: Promise<Decoded>;
  dead: boolean;
}

export const decodedLimitBytes = 805306368;
const fetchesAtOnce = 3;

// Runs at most `limit` tasks at once, first come, first served.
export class TaskQueue {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(private readonly limit: number) {}

  async run<T>(task: () => Promise<T>): Promise<T> {
    if (this.running >= this.limit) await new Promise<void>((go) => this.waiting.push(go));
    else this.running++;
    try {
      return await task();
    } finally {
      const next = this.waiting.shift();
      if (next) next();
      else this.running--;
    }
  }
}

export class DecodedCache {
  private readonly entries = new Map<string, Entry>();
  private total = 0;
  private readonly fetches = new TaskQueue(fetchesAtOnce);

  constructor(
    private readonly parts: CacheParts,
    private readonly limit = decodedLimitBytes,
  ) {}

  decoded(project: string, url: string): Promise<Decoded> {
    const hit = this.entries.get(url);
    if (hit) {
      this.entries.delete(url);
      this.entries.set(url, hit);
      return hit.value;
    }
    const entry = { project, bytes: 0, dead: false } as Entry;
    entry.value = this.load(url, entry);
    this.entries.set(url, entry);
    entry.value.then(
      (value) => this.settle(url, entry, value),
      () => {
        if (this.entries.get(url) === entry) this.remove(url);
      },
    );
    return entry.value;
  }

  private async load(url: string, entry: Entry): Promise<Decoded> {
    const context = await this.parts.ensureContext();
    const buf = await this.fetches.run(async () => {
      if (entry.dead) throw new DOMException(text("engine.projectClosed"), "AbortError");
      const response = await this.parts.fetch(url);
      if (!response.ok) throw new Error(`${url}: ${response.status}`);
      return this.parts.decode(context, await response.arrayBuffer());
    });
    const analysis = await this.parts.analyse(buf.getChannelData(0), buf.sampleRate);
    return { buf, ...analysis };
  }

  private settle(url: string, entry: Entry, value: Decoded): void {
    if (this.entries.get(url) !== entry) return;
    entry.bytes = value.buf.length * value.buf.numberOfChannels * 4 + value.peaks.byteLength;
    this.total += entry.bytes;
    for (const [oldest, kept] of this.entries) {
      if (this.total <= this.limit || kept === entry) break;
      this.remove(oldest);
    }
  }

  private remove(url: string): void {
    const entry = this.entries.get(url);
    if (!entry) return;
    this.total -= entry.bytes;
    this.entries.delete(url);
  }

  cachedDecoded(url: string): Promise<Decoded> | undefined {
    return this.entries.get(url)?.value;
  }

  forgetDecoded(url: string): void {
    this.remove(url);
  }

  forgetDecodedWhere(matches: (url: string) => boolean): void {
    for (const url of [...this.entries.keys()]) if (matches(url)) this.remove(url);
  }

  closeDecoded(project: string): void {
    for (const [url, entry] of [...this.entries]) {
      if (entry.project !== project) continue;
      entry.dead = true;
      this.remove(url);
    }
  }
}
