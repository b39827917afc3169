// The equaliser of the voice chain as a curve: six bands of second-order sections after the
// Audio EQ Cookbook, their summed response, the gain a drag asks for, and typed entries.
import { round3, spec, type ParamKey, type Recipe } from "../model/recipe";

export type Filter = "highpass" | "peak" | "lowShelf" | "highShelf";

export interface Band {
  id: "hpf" | "depth" | "mud" | "box" | "presence" | "air";
  freq: ParamKey;
  gain: ParamKey | null;
  sign: 1 | -1;
  filter: Filter;
  q: number[];
  freqStep: number;
  gainStep: number;
}

export const bands: Band[] = [
  { id: "hpf", freq: "hpf", gain: null, sign: 1, filter: "highpass", q: [0.5412, 1.3066], freqStep: 5, gainStep: 0 },
  { id: "depth", freq: "depthF", gain: "depth", sign: 1, filter: "lowShelf", q: [0.7], freqStep: 5, gainStep: 0.5 },
  { id: "mud", freq: "mudF", gain: "mud", sign: -1, filter: "peak", q: [1.2], freqStep: 10, gainStep: 0.5 },
  { id: "box", freq: "boxF", gain: "box", sign: -1, filter: "peak", q: [1.5], freqStep: 50, gainStep: 0.5 },
  { id: "presence", freq: "presenceF", gain: "presence", sign: 1, filter: "peak", q: [0.9], freqStep: 100, gainStep: 0.5 },
  { id: "air", freq: "airF", gain: "air", sign: 1, filter: "highShelf", q: [0.7], freqStep: 500, gainStep: 0.5 },
];

export const bandOf = (id: Band["id"]): Band => bands.find((band) => band.id === id)!;

type EqValues = Pick<Recipe, ParamKey>;

export interface Section {
  b: [number, number, number];
  a: [number, number, number];
}

export function section(filter: Filter, f: number, gainDb: number, q: number, rate: number): Section {
  const w = (2 * Math.PI * f) / rate;
  const A = 10 ** (gainDb / 40);
  const alpha = Math.sin(w) / (2 * q);
  const c = Math.cos(w);
  const l = 2 * Math.sqrt(A) * alpha;
  switch (filter) {
    case "highpass":
      return { b: [(1 + c) / 2, -(1 + c), (1 + c) / 2], a: [1 + alpha, -2 * c, 1 - alpha] };
    case "peak":
      return { b: [1 + alpha * A, -2 * c, 1 - alpha * A], a: [1 + alpha / A, -2 * c, 1 - alpha / A] };
    case "lowShelf":
      return {
        b: [A * (A + 1 - (A - 1) * c + l), 2 * A * (A - 1 - (A + 1) * c), A * (A + 1 - (A - 1) * c - l)],
        a: [A + 1 + (A - 1) * c + l, -2 * (A - 1 + (A + 1) * c), A + 1 + (A - 1) * c - l],
      };
    case "highShelf":
      return {
        b: [A * (A + 1 + (A - 1) * c + l), -2 * A * (A - 1 + (A + 1) * c), A * (A + 1 + (A - 1) * c - l)],
        a: [A + 1 - (A - 1) * c + l, 2 * (A - 1 - (A + 1) * c), A + 1 - (A - 1) * c - l],
      };
  }
}

function magnitude2(k: [number, number, number], omega: number): number {
  const re = k[0] + k[1] * Math.cos(omega) + k[2] * Math.cos(2 * omega);
  const im = -(k[1] * Math.sin(omega) + k[2] * Math.sin(2 * omega));
  return re * re + im * im;
}

export function sectionDb(s: Section, freq: number, rate: number): number {
  const omega = (2 * Math.PI * freq) / rate;
  return 10 * Math.log10(magnitude2(s.b, omega) / magnitude2(s.a, omega));
}

export const bandGainDb = (band: Band, values: EqValues): number => (band.gain ? band.sign * values[band.gain] : 0);

export const sectionsOf = (band: Band, values: EqValues, rate: number): Section[] =>
  band.q.map((q) => section(band.filter, values[band.freq], bandGainDb(band, values), q, rate));

export const bandDb = (band: Band, values: EqValues, freq: number, rate: number): number =>
  sectionsOf(band, values, rate).reduce((sum, s) => sum + sectionDb(s, freq, rate), 0);

export const totalDb = (values: EqValues, freq: number, rate: number): number =>
  bands.reduce((sum, band) => sum + bandDb(band, values, freq, rate), 0);

export const curveRate = (rate: number): number => (rate > 0 && Number.isFinite(rate) ? rate : 48000);

// A frequency as a node takes it: whole hertz below 1 kHz, tens below 10 kHz, hundreds
// above; within the band's range.
export function roundFrequency(band: Band, f: number): number {
  const unit = f < 1000 ? 1 : f < 10000 ? 10 : 100;
  const p = spec(band.freq);
  return Math.min(Math.max(Math.round(f / unit) * unit, p.min), p.max);
}

// The gain setting at which the whole curve meets `level` dB at the band's frequency: 40
// bisection steps over the setting's range, to 0.1 dB.
export function solveGain(band: Band, values: EqValues, level: number, rate: number): number {
  if (!band.gain) return 0;
  const p = spec(band.gain);
  const key = band.gain;
  const at = values[band.freq];
  let lo = p.min;
  let hi = p.max;
  for (let k = 0; k < 40; k++) {
    const mid = (lo + hi) / 2;
    const reached = totalDb({ ...values, [key]: mid }, at, rate);
    // The curve rises with the setting for a boost and falls with it for a cut.
    if (band.sign > 0 ? reached < level : reached > level) lo = mid;
    else hi = mid;
  }
  return Math.min(Math.max(Math.round(((lo + hi) / 2) * 10) / 10, p.min), p.max);
}

// A typed number: a sign ("−" and "–" too), a decimal point or comma, and a trailing "k"
// (Latin or Cyrillic) for thousands; null for anything else.
export function typedNumber(entry: string): number | null {
  const text = entry.trim().replace(/[\u2212\u2013]/g, "-").replace(",", ".");
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+))\s*([kKкК]?)$/u.exec(text);
  if (!match) return null;
  const value = Number(match[1]) * (match[2] ? 1000 : 1);
  return Number.isFinite(value) ? value : null;
}

export function typedFrequency(band: Band, entry: string): number | null {
  const value = typedNumber(entry);
  return value === null ? null : roundFrequency(band, value);
}

// A typed level in dB as the band's setting (a cut's setting is the level's opposite).
export function typedLevel(band: Band, entry: string): number | null {
  const value = typedNumber(entry);
  if (value === null || !band.gain) return null;
  const p = spec(band.gain);
  const setting = Math.round(value * band.sign * 10) / 10;
  return Math.min(Math.max(setting === 0 ? 0 : setting, p.min), p.max);
}

// An arrow key on a focused node: the frequency by its step, the gain by sign × its step,
// ten times with Shift.
export function nudged(band: Band, values: EqValues, key: string, shift: boolean): Partial<Record<ParamKey, number>> | null {
  const times = shift ? 10 : 1;
  const clamp = (param: ParamKey, v: number) => round3(Math.min(Math.max(v, spec(param).min), spec(param).max));
  if (key === "ArrowLeft" || key === "ArrowRight") {
    const delta = (key === "ArrowRight" ? 1 : -1) * band.freqStep * times;
    return { [band.freq]: clamp(band.freq, values[band.freq] + delta) };
  }
  if ((key === "ArrowUp" || key === "ArrowDown") && band.gain) {
    const delta = (key === "ArrowUp" ? 1 : -1) * band.sign * band.gainStep * times;
    return { [band.gain]: clamp(band.gain, values[band.gain] + delta) };
  }
  return null;
}
