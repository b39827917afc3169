// Timecode labels and film frames at a rate, with drop-frame counting for the rates that
// are multiples of 30 (the first 2 × nominal/30 labels of every minute not divisible by
// ten are skipped).

export interface TimecodeClock {
  fps: number;      // the real rate
  nominal: number;  // frames per second the labels count
  drop: boolean;
  origin: number;   // the frame number of the film's first frame
}

const dropCount = (nominal: number) => (2 * nominal) / 30;

export const dropAllowed = (nominal: number): boolean => nominal % 30 === 0;

// The frame number of a label; null for a label that drop-frame counting skips.
export function labelFrame(h: number, m: number, s: number, f: number, nominal: number, drop: boolean): number | null {
  const minutes = h * 60 + m;
  const frames = (minutes * 60 + s) * nominal + f;
  if (!drop) return frames;
  const skip = dropCount(nominal);
  if (s === 0 && f < skip && m % 10 !== 0) return null;
  return frames - skip * (minutes - Math.floor(minutes / 10));
}

const labelPattern = /^(\d{1,2}):(\d{2}):(\d{2})([:;.])(\d{2,3})$/;

// The clock of a film's first-frame timecode text; origin 0 when it is absent or unreadable.
export function clockOf(timecode: string | undefined, fps: number): TimecodeClock {
  const nominal = Math.round(fps);
  const match = timecode ? labelPattern.exec(timecode.trim()) : null;
  const drop = match !== null && match[4] === ";" && dropAllowed(nominal);
  const origin = match ? labelFrame(+match[1], +match[2], +match[3], +match[5], nominal, drop) : 0;
  return { fps, nominal, drop, origin: origin ?? 0 };
}

const two = (n: number) => String(n).padStart(2, "0");

// The label of a film frame.
export function frameLabel(frame: number, clock: TimecodeClock): string {
  let n = Math.max(0, Math.floor(frame)) + clock.origin;
  const { nominal } = clock;
  if (clock.drop) {
    const skip = dropCount(nominal);
    const perTen = nominal * 600 - skip * 9;
    const perMinute = nominal * 60 - skip;
    const tens = Math.floor(n / perTen);
    const rest = n % perTen;
    n += skip * 9 * tens + (rest > skip ? skip * Math.floor((rest - skip) / perMinute) : 0);
  }
  const f = n % nominal;
  const s = Math.floor(n / nominal) % 60;
  const m = Math.floor(n / (nominal * 60)) % 60;
  const h = Math.floor(n / (nominal * 3600)) % 24;
  return `${two(h)}:${two(m)}:${two(s)}${clock.drop ? ";" : ":"}${two(f)}`;
}
