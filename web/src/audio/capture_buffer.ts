// The samples of a running capture: chunks placed by frame position, joined into one array
// with zeros where frames were lost, and the live wave peaks, 200 per second.

export interface Chunk {
  f0: number;
  buf: Float32Array;
}

export const chunkEnd = (chunk: Chunk): number => chunk.f0 + chunk.buf.length;

// Chunks `from` up to `to` (exclusive) in one array that starts at the first one's frame.
export function joinChunks(chunks: readonly Chunk[], from = 0, to = chunks.length): Float32Array {
  if (to <= from) return new Float32Array(0);
  const start = chunks[from].f0;
  const out = new Float32Array(chunkEnd(chunks[to - 1]) - start);
  for (let i = from; i < to; i++) out.set(chunks[i].buf, chunks[i].f0 - start);
  return out;
}

const peaksPerSecond = 200;
const initialPeaks = 6000;

export class WavePeaks {
  peaks = new Float32Array(initialPeaks);
  count = 0;
  private readonly width: number;

  constructor(rate: number, private readonly first: number) {
    this.width = rate / peaksPerSecond;
  }

  add(f0: number, samples: Float32Array): void {
    const offset = f0 - this.first;
    const needed = Math.floor((offset + samples.length - 1) / this.width) + 1;
    if (needed > this.peaks.length) {
      const grown = new Float32Array(Math.max(needed, 2 * this.peaks.length));
      grown.set(this.peaks.subarray(0, this.count));
      this.peaks = grown;
    }
    const peaks = this.peaks;
    for (let k = 0; k < samples.length; k++) {
      const bucket = Math.floor((offset + k) / this.width);
      const x = Math.abs(samples[k]);
      if (x > peaks[bucket]) peaks[bucket] = x;
    }
    this.count = Math.max(this.count, needed);
  }

  used(): Float32Array {
    return this.peaks.subarray(0, this.count);
  }
}
