// The tap behind the "tap" worklet: cuts the input into chunks of up to 1024 frames stamped
// with the audio context's frame of their first sample, and copies the metered channel to
// its one output channel.
import type { TapChunk } from "./messages";

export const tapChunkFrames = 1024;

export type PostChunk = (chunk: TapChunk, transfer: ArrayBuffer[]) => void;

export class Tap {
  private chunk: Float32Array[] = [];
  private filled = 0;
  private f0 = 0;
  meter = 0;

  constructor(private readonly post: PostChunk) {}

  // One render quantum: the input's channels, the output channel (when connected) and the
  // context frame of the quantum's first sample.
  process(input: readonly Float32Array[], output: Float32Array | undefined, frame: number): void {
    if (input.length === 0) {
      this.flush();
      output?.fill(0);
      return;
    }
    output?.set(input[Math.min(this.meter, input.length - 1)]);
    const frames = input[0].length;
    if (this.filled > 0 && (frame !== this.f0 + this.filled || input.length !== this.chunk.length)) this.flush();
    if (input.length !== this.chunk.length) this.chunk = input.map(() => new Float32Array(tapChunkFrames));
    let at = 0;
    while (at < frames) {
      if (this.filled === 0) this.f0 = frame + at;
      const taken = Math.min(frames - at, tapChunkFrames - this.filled);
      for (let c = 0; c < input.length; c++) this.chunk[c].set(input[c].subarray(at, at + taken), this.filled);
      this.filled += taken;
      at += taken;
      if (this.filled === tapChunkFrames) {
        const full = this.chunk;
        this.chunk = full.map(() => new Float32Array(tapChunkFrames));
        this.filled = 0;
        this.post({ pcm: full, f0: this.f0 }, full.map((array) => array.buffer as ArrayBuffer));
      }
    }
  }

  // Sends the filled part of a partial chunk as copies and keeps the arrays.
  private flush(): void {
    if (this.filled === 0) return;
    const pcm = this.chunk.map((array) => array.slice(0, this.filled));
    this.filled = 0;
    this.post({ pcm, f0: this.f0 }, pcm.map((array) => array.buffer as ArrayBuffer));
  }
}
