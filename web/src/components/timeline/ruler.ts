// The ruler's tick step: the first that spaces labels far enough apart.
const secondSteps = [0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600];

export function tickStep(scale: number, fps: number, labelWidth: number): number {
  const least = labelWidth + 16;
  const steps = [1 / fps, 2 / fps, 5 / fps, ...secondSteps];
  const step = steps.find((s) => s * scale >= least);
  return step ?? Math.ceil(least / scale / 3600) * 3600;
}

// Whole ticks (with their labels) and the three minor ticks between them, inside [t0, t1].
export function ticks(t0: number, t1: number, step: number): { major: number[]; minor: number[] } {
  const major: number[] = [];
  const minor: number[] = [];
  const first = Math.floor(t0 / step);
  for (let k = first; k * step <= t1; k++) {
    const t = k * step;
    if (t >= t0) major.push(t);
    for (let m = 1; m < 4; m++) {
      const u = t + (m * step) / 4;
      if (u >= t0 && u <= t1) minor.push(u);
    }
  }
  return { major, minor };
}

// The ruler shows frames or milliseconds only above this scale.
export const rulerShowsFractions = (scale: number) => scale > 120;
