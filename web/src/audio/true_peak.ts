// True peak of one channel by 4× oversampling with the 48-tap interpolation filter of
// BS.1770-4: four phases of 12 taps over the last 12 samples, the first tap of each phase
// meeting the newest sample.

const phase0 = [
  0.001708984375, 0.010986328125, -0.0196533203125, 0.033203125, -0.0594482421875, 0.1373291015625,
  0.97216796875, -0.102294921875, 0.047607421875, -0.026611328125, 0.014892578125, -0.00830078125,
];
const phase1 = [
  -0.0291748046875, 0.029296875, -0.0517578125, 0.089111328125, -0.16650390625, 0.465087890625,
  0.77978515625, -0.2003173828125, 0.1015625, -0.0582275390625, 0.0330810546875, -0.0189208984375,
];
// The filter is symmetric: the last two phases are the first two reversed.
const p0 = Float64Array.from(phase0);
const p1 = Float64Array.from(phase1);
const p2 = Float64Array.from(phase1).reverse();
const p3 = Float64Array.from(phase0).reverse();
const taps = 12;

export class TruePeak {
  // The last 12 samples twice over, so that every phase reads one contiguous window.
  private readonly history = new Float64Array(2 * taps);
  private newest = 0;

  reset(): void {
    this.history.fill(0);
    this.newest = 0;
  }

  // The largest true peak of samples [from, from + count) (a non-finite sample counts as 0):
  // for each sample the larger of |x| and its four interpolated values.
  peakOf(samples: Float32Array, from: number, count: number): number {
    const h = this.history;
    let newest = this.newest;
    let peak = 0;
    for (let t = from; t < from + count; t++) {
      let x = samples[t];
      if (!Number.isFinite(x)) x = 0;
      newest = newest === 0 ? taps - 1 : newest - 1;
      h[newest] = x;
      h[newest + taps] = x;
      let y0 = 0;
      let y1 = 0;
      let y2 = 0;
      let y3 = 0;
      for (let k = 0; k < taps; k++) {
        const v = h[newest + k];
        y0 += p0[k] * v;
        y1 += p1[k] * v;
        y2 += p2[k] * v;
        y3 += p3[k] * v;
      }
      peak = Math.max(peak, Math.abs(x), Math.abs(y0), Math.abs(y1), Math.abs(y2), Math.abs(y3));
    }
    this.newest = newest;
    return peak;
  }
}
