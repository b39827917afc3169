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
const phases = new Float64Array([...phase0, ...phase1, ...[...phase1].reverse(), ...[...phase0].reverse()]);
const taps = 12;

export class TruePeak {
  // The last 12 samples twice over, so that every phase reads one contiguous window.
  private readonly history = new Float64Array(2 * taps);
  private newest = 0;

  reset(): void {
    this.history.fill(0);
    this.newest = 0;
  }

  // The true peak around a new sample: the larger of |x| and the four interpolated values.
  next(x: number): number {
    this.newest = this.newest === 0 ? taps - 1 : this.newest - 1;
    this.history[this.newest] = x;
    this.history[this.newest + taps] = x;
    let peak = Math.abs(x);
    const h = this.history;
    const at = this.newest;
    for (let p = 0; p < 4 * taps; p += taps) {
      let y = 0;
      for (let k = 0; k < taps; k++) y += phases[p + k] * h[at + k];
      const magnitude = Math.abs(y);
      if (magnitude > peak) peak = magnitude;
    }
    return peak;
  }
}
