// Streams a running capture's samples to the crash journal about once a second, at most 8 s
// per send; after a failure it retries later and later (1, 2, 4 … 30 s of audio) and reports
// only the first failure of the capture.
import { chunkEnd, joinChunks, type Chunk } from "./capture_buffer";

export interface JournalSink {
  // `at`: frames from the capture's first frame to the first sample sent.
  send(seq: number, at: number, samples: Float32Array): Promise<void>;
  failed(error: unknown): void;
}

const longestSendSeconds = 8;
const longestBackOffSeconds = 30;

export class JournalStreamer {
  private seq = 0;
  private unsent = 0;
  private failures = 0;
  private reported = false;
  private due: number | null = null;
  private inFlight: Promise<void> | null = null;

  constructor(
    private readonly chunks: readonly Chunk[],
    private readonly rate: number,
    private readonly sink: JournalSink,
  ) {}

  // Called after every chunk the capture appends.
  onBlock(): void {
    if (this.inFlight || this.unsent >= this.chunks.length) return;
    this.due ??= this.chunks[0].f0 + this.rate;
    if (chunkEnd(this.chunks[this.chunks.length - 1]) >= this.due) this.startSend();
  }

  // Sends everything left; true when every sample reached the journal.
  async finish(): Promise<boolean> {
    while (this.inFlight) await this.inFlight;
    while (this.unsent < this.chunks.length) {
      const before = this.unsent;
      await this.startSend();
      if (this.unsent === before) break;
    }
    return this.unsent === this.chunks.length;
  }

  private startSend(): Promise<void> {
    const from = this.unsent;
    const limit = this.chunks[from].f0 + longestSendSeconds * this.rate;
    let to = from + 1;
    while (to < this.chunks.length && chunkEnd(this.chunks[to]) <= limit) to++;
    const samples = joinChunks(this.chunks, from, to);
    const at = this.chunks[from].f0 - this.chunks[0].f0;
    // A sink that throws at once fails the send like one that rejects.
    const run = new Promise<void>((resolve) => resolve(this.sink.send(this.seq, at, samples))).then(
      () => {
        this.unsent = to;
        this.seq++;
        this.failures = 0;
        this.due = chunkEnd(this.chunks[to - 1]) + this.rate;
      },
      (error: unknown) => {
        if (!this.reported) this.sink.failed(error);
        this.reported = true;
        this.failures++;
        const backOff = Math.min(2 ** (this.failures - 1), longestBackOffSeconds);
        this.due = chunkEnd(this.chunks[this.chunks.length - 1]) + backOff * this.rate;
      },
    );
    this.inFlight = run.finally(() => (this.inFlight = null));
    return this.inFlight;
  }
}
