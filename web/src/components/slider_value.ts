// The slider's arithmetic: snapping to the steps, dragging over the track, the arrow keys,
// the fill, and which wheel gesture may move a slider.
export interface SliderRange {
  min: number;
  max: number;
  step: number;
}

// min + k × step, inside the range, rounded to 4 decimals.
export function snapValue(value: number, { min, max, step }: SliderRange): number {
  const stepped = step > 0 ? min + Math.round((value - min) / step) * step : value;
  return Math.round(Math.min(max, Math.max(min, stepped)) * 1e4) / 1e4;
}

// The track's width covers the whole range; with Shift a tenth of it.
export function draggedValue(start: number, dx: number, trackWidth: number, range: SliderRange, fine: boolean): number {
  const perPx = (range.max - range.min) / Math.max(1, trackWidth);
  return snapValue(start + dx * perPx * (fine ? 0.1 : 1), range);
}

const keySteps: Record<string, number> = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 };

export function keyedValue(value: number, key: string, shift: boolean, range: SliderRange): number | null {
  const sign = keySteps[key];
  if (sign === undefined) return null;
  return snapValue(value + sign * range.step * (shift ? 10 : 1), range);
}

// The filled part of the track as fractions: from zero when the range holds it, else from
// the minimum.
export const trackFraction = (value: number, { min, max }: SliderRange) => (max > min ? (Math.min(max, Math.max(min, value)) - min) / (max - min) : 0);

export function fillSpan(value: number, range: SliderRange): [number, number] {
  const origin = range.min <= 0 && range.max >= 0 ? trackFraction(0, range) : 0;
  const here = trackFraction(value, range);
  return [Math.min(origin, here), Math.max(origin, here)];
}

// A value text that begins like a number is set in figures.
export const numericText = (shown: string) => /^[-+−\d]/.test(shown);

// A wheel gesture ends after 400 ms without wheel events; it belongs to the slider it began
// over (or to none), so that scrolling a page past a slider does not move it.
export const gestureGapMs = 400;

export class WheelGestures {
  private owner: Element | null = null;
  private last = -Infinity;

  note(over: Element | null, now: number): void {
    if (now - this.last > gestureGapMs) this.owner = over;
    this.last = now;
  }

  owns(slider: Element): boolean {
    return this.owner === slider;
  }
}
