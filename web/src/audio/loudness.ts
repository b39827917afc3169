// K-weighting and the loudness of a mean square, shared by the meter worklet and the
// analysis worker. Filters keep their memories in typed arrays so that feeding a sample
// allocates nothing.

export function loudnessOf(meanSquare: number): number {
  return meanSquare > 0 ? -0.691 + 10 * Math.log10(meanSquare) : -Infinity;
}

// The two biquads (high shelf, then high pass) for a rate, as
// [b0, b1, b2, a1, a2] of the shelf followed by the same five of the high pass.
export function kWeightingCoefficients(rate: number): Float64Array {
  const coefficients = new Float64Array(10);
  {
    const f0 = 1681.974450955533;
    const gain = 3.999843853973347;
    const q = 0.7071752369554196;
    const k = Math.tan((Math.PI * f0) / rate);
    const vh = 10 ** (gain / 20);
    const vb = vh ** 0.4996667741545416;
    const a0 = 1 + k / q + k * k;
    coefficients[0] = (vh + (vb * k) / q + k * k) / a0;
    coefficients[1] = (2 * (k * k - vh)) / a0;
    coefficients[2] = (vh - (vb * k) / q + k * k) / a0;
    coefficients[3] = (2 * (k * k - 1)) / a0;
    coefficients[4] = (1 - k / q + k * k) / a0;
  }
  {
    const f0 = 38.13547087602444;
    const q = 0.5003270373238773;
    const k = Math.tan((Math.PI * f0) / rate);
    const a0 = 1 + k / q + k * k;
    coefficients[5] = 1;
    coefficients[6] = -2;
    coefficients[7] = 1;
    coefficients[8] = (2 * (k * k - 1)) / a0;
    coefficients[9] = (1 - k / q + k * k) / a0;
  }
  return coefficients;
}

// K-weighting of one channel in direct form I: per stage two input and two output memories.
export class KWeighting {
  private readonly c: Float64Array;
  private readonly memory = new Float64Array(8);

  constructor(rate: number) {
    this.c = kWeightingCoefficients(rate);
  }

  reset(): void {
    this.memory.fill(0);
  }

  // Filters samples [from, from + count) (a non-finite sample counts as 0) and answers the
  // sum of the squared outputs.
  sumOfSquares(samples: Float32Array, from: number, count: number): number {
    const c = this.c;
    const m = this.memory;
    const b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    const d0 = c[5], d1 = c[6], d2 = c[7], e1 = c[8], e2 = c[9];
    let x1 = m[0], x2 = m[1], y1 = m[2], y2 = m[3];
    let u1 = m[4], u2 = m[5], v1 = m[6], v2 = m[7];
    let sum = 0;
    for (let t = from; t < from + count; t++) {
      let x = samples[t];
      if (!Number.isFinite(x)) x = 0;
      const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      const v = d0 * y + d1 * u1 + d2 * u2 - e1 * v1 - e2 * v2;
      u2 = u1;
      u1 = y;
      v2 = v1;
      v1 = v;
      sum += v * v;
    }
    m[0] = x1;
    m[1] = x2;
    m[2] = y1;
    m[3] = y2;
    m[4] = u1;
    m[5] = u2;
    m[6] = v1;
    m[7] = v2;
    return sum;
  }
}
