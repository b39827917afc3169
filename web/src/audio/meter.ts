// The loudness meter behind the "meter" worklet: momentary, short-term and integrated
// loudness, loudness range, true peak, sample peak and RMS of up to two channels, with a
// reading every 100 ms. Fixed rings and 750-bin histograms stand in for growing lists, so
// feeding allocates nothing and a reading costs one pass over the bins.
import { KWeighting, loudnessOf } from "./loudness";
import type { BlockFigures, MeterReading } from "./messages";
import { TruePeak } from "./true_peak";

const maxChannels = 2;
const ringBlocks = 30;
const momentaryBlocks = 4;
const bins = 750;

export function binOf(loudness: number): number {
  return Math.min(Math.max(Math.floor((loudness + 70) * 10), 0), bins - 1);
}

export function binCentre(bin: number): number {
  return -70 + (bin + 0.5) / 10;
}

// Integrated loudness from a histogram of block counts and summed mean squares per bin.
export function integratedFromBins(counts: Uint32Array, sums: Float64Array): number {
  let n = 0;
  let q = 0;
  for (let b = 0; b < bins; b++) {
    n += counts[b];
    q += sums[b];
  }
  if (n === 0) return -Infinity;
  const gate = loudnessOf(q / n) - 10;
  let kept = 0;
  let keptSum = 0;
  for (let b = binOf(gate); b < bins; b++) {
    if (binCentre(b) <= gate) continue;
    kept += counts[b];
    keptSum += sums[b];
  }
  return kept === 0 ? -Infinity : loudnessOf(keptSum / kept);
}

// Loudness range from a histogram of short-term loudness counts.
export function rangeFromBins(counts: Uint32Array): number {
  let n = 0;
  let q = 0;
  for (let b = 0; b < bins; b++) {
    if (counts[b] === 0) continue;
    n += counts[b];
    q += counts[b] * 10 ** ((binCentre(b) + 0.691) / 10);
  }
  if (n < 2) return 0;
  const gate = loudnessOf(q / n) - 20;
  let total = 0;
  for (let b = 0; b < bins; b++) if (binCentre(b) > gate) total += counts[b];
  if (total < 2) return 0;
  const quantile = (p: number): number => {
    const limit = p * (total - 1);
    let running = 0;
    let last = 0;
    for (let b = 0; b < bins; b++) {
      if (binCentre(b) <= gate || counts[b] === 0) continue;
      running += counts[b];
      last = b;
      if (running > limit) return binCentre(b);
    }
    return binCentre(last);
  };
  return quantile(0.95) - quantile(0.1);
}

export class Meter {
  private rate = 0;
  private hop = 0;
  private readonly weighting: KWeighting[] = [];
  private readonly peaks: TruePeak[] = [];
  private readonly ring = new Float64Array(ringBlocks);
  private blocks = 0;
  private weighted = 0;
  private squares = 0;
  private frames = 0;
  private blockTruePeak = 0;
  private blockPeak = 0;
  private maxTruePeak = 0;
  private readonly integratedCounts = new Uint32Array(bins);
  private readonly integratedSums = new Float64Array(bins);
  private readonly rangeCounts = new Uint32Array(bins);

  constructor(
    rate: number,
    private readonly post: (reading: MeterReading) => void,
  ) {
    this.setRate(rate);
  }

  // A new rate sets the filters and the hop and starts a new measurement.
  setRate(rate: number): void {
    if (rate === this.rate) return;
    this.rate = rate;
    this.hop = Math.round(rate / 10);
    this.weighting.length = 0;
    this.peaks.length = 0;
    for (let c = 0; c < maxChannels; c++) {
      this.weighting.push(new KWeighting(rate));
      this.peaks.push(new TruePeak());
    }
    this.reset();
  }

  reset(): void {
    for (const filter of this.weighting) filter.reset();
    for (const peak of this.peaks) peak.reset();
    this.ring.fill(0);
    this.blocks = 0;
    this.weighted = 0;
    this.squares = 0;
    this.frames = 0;
    this.blockTruePeak = 0;
    this.blockPeak = 0;
    this.maxTruePeak = 0;
    this.integratedCounts.fill(0);
    this.integratedSums.fill(0);
    this.rangeCounts.fill(0);
  }

  // Feeds the first two of the channels (frames from `start`, `count` of them), a block at a time.
  feed(channels: readonly Float32Array[], start = 0, count = channels[0]?.length ?? 0): void {
    const used = Math.min(channels.length, maxChannels);
    if (used === 0) return;
    let at = start;
    const end = start + count;
    while (at < end) {
      const n = Math.min(end - at, this.hop - this.frames);
      for (let c = 0; c < used; c++) this.feedChannel(c, channels[c], at, n, used);
      this.frames += n;
      at += n;
      if (this.frames === this.hop) this.read();
    }
  }

  // One block measured elsewhere (the native input's figures): a reading of its own. A
  // meter is fed either samples or figures, so nothing of a block fed in samples is pending.
  addBlock(block: BlockFigures): void {
    this.weighted = block.weighted;
    this.squares = block.squares;
    this.blockPeak = block.peak;
    this.blockTruePeak = block.truePeak;
    this.read(block.frames);
  }

  private feedChannel(channel: number, samples: Float32Array, from: number, count: number, used: number): void {
    this.weighted += this.weighting[channel].sumOfSquares(samples, from, count);
    let squares = 0;
    let peak = this.blockPeak;
    for (let t = from; t < from + count; t++) {
      const x = samples[t];
      if (!Number.isFinite(x)) continue;
      squares += x * x;
      if (x > peak) peak = x;
      else if (-x > peak) peak = -x;
    }
    this.squares += squares / used;
    this.blockPeak = peak;
    const truePeak = this.peaks[channel].peakOf(samples, from, count);
    if (truePeak > this.blockTruePeak) this.blockTruePeak = truePeak;
  }

  private meanOfLast(n: number): number {
    let sum = 0;
    for (let k = 0; k < n; k++) sum += this.ring[(this.blocks - 1 - k) % ringBlocks];
    return sum / n;
  }

  private read(frames = this.hop): void {
    this.ring[this.blocks % ringBlocks] = this.weighted / frames;
    this.blocks++;
    const momentary = this.blocks >= momentaryBlocks ? loudnessOf(this.meanOfLast(momentaryBlocks)) : -Infinity;
    const shortTerm = this.blocks >= ringBlocks ? loudnessOf(this.meanOfLast(ringBlocks)) : -Infinity;
    if (momentary > -70) {
      const bin = binOf(momentary);
      this.integratedCounts[bin]++;
      this.integratedSums[bin] += this.meanOfLast(momentaryBlocks);
    }
    if (shortTerm > -70) this.rangeCounts[binOf(shortTerm)]++;
    if (this.blockTruePeak > this.maxTruePeak) this.maxTruePeak = this.blockTruePeak;
    this.post({
      m: momentary,
      s: shortTerm,
      i: integratedFromBins(this.integratedCounts, this.integratedSums),
      lra: rangeFromBins(this.rangeCounts),
      maxTp: this.maxTruePeak,
      peak: this.blockPeak,
      rms: Math.sqrt(this.squares / frames),
    });
    this.weighted = 0;
    this.squares = 0;
    this.frames = 0;
    this.blockTruePeak = 0;
    this.blockPeak = 0;
  }
}
