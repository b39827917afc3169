// The voice-processing settings as the session stores them (`fx`, and one per role under
// `roleFx`): the noise cleanup, the neural model and 37 numbers, each within its range. The
// native processing holds the same table and reads stored values by the same rule, so every
// value the page writes goes through `normalise` first.
import { isBlank } from "./text_key";

export type NoiseMode = "off" | "room" | "rnn" | "both";
export type NoiseModel = "sh" | "bd";

// How a parameter's value is shown (see recipe_display.ts).
export type Shown =
  | "percent" | "frequency" | "signedDb" | "signedSt" | "signedHz" | "cutDb" | "boostDb"
  | "db" | "hz" | "seconds" | "bits" | "fit";

export interface ParamSpec {
  key: ParamKey;
  min: number;
  max: number;
  def: number;
  step: number;
  shown: Shown;
  off?: number; // the value shown as "off"
}

const row = (key: ParamKey, min: number, max: number, def: number, step: number, shown: Shown, off?: number): ParamSpec =>
  off === undefined ? { key, min, max, def, step, shown } : { key, min, max, def, step, shown, off };

export const paramKeys = [
  "gate", "hpf", "depth", "depthF", "mud", "mudF", "box", "boxF", "presence", "presenceF",
  "air", "airF", "deess", "deessF", "comp", "parallel", "warmth", "pitch", "formant",
  "click", "plosive", "breath", "fit", "ring", "ringHz", "shift", "drive", "bits",
  "bandLo", "bandHi", "nasal", "vib", "vibHz", "chorus", "space", "decay", "tone",
] as const;
export type ParamKey = (typeof paramKeys)[number];

export const params: readonly ParamSpec[] = [
  row("gate", 0, 100, 30, 5, "percent"),
  row("hpf", 40, 160, 80, 5, "frequency"),
  row("depth", -4, 6, 0, 0.5, "signedDb"),
  row("depthF", 80, 200, 120, 5, "frequency"),
  row("mud", 0, 8, 2, 0.5, "cutDb"),
  row("mudF", 200, 500, 300, 10, "frequency"),
  row("box", 0, 6, 0, 0.5, "cutDb"),
  row("boxF", 500, 1500, 800, 50, "frequency"),
  row("presence", 0, 6, 1.5, 0.5, "boostDb"),
  row("presenceF", 2000, 6000, 3500, 100, "frequency"),
  row("air", 0, 6, 1, 0.5, "boostDb"),
  row("airF", 8000, 16000, 12000, 500, "frequency"),
  row("deess", 0, 100, 40, 5, "percent"),
  row("deessF", 4500, 9000, 6500, 250, "frequency"),
  row("comp", 0, 100, 35, 5, "percent"),
  row("parallel", 0, 100, 0, 5, "percent"),
  row("warmth", 0, 100, 10, 5, "percent"),
  row("pitch", -4, 4, 0, 0.1, "signedSt"),
  row("formant", -4, 4, 0, 0.1, "signedSt"),
  row("click", 0, 100, 0, 5, "percent", 0),
  row("plosive", 0, 100, 0, 5, "percent", 0),
  row("breath", 0, 20, 0, 1, "cutDb", 0),
  row("fit", 0, 8, 0, 1, "fit", 0),
  row("ring", 0, 100, 0, 5, "percent", 0),
  row("ringHz", 10, 300, 70, 5, "frequency"),
  row("shift", -400, 400, 0, 5, "signedHz", 0),
  row("drive", 0, 30, 0, 1, "db", 0),
  row("bits", 4, 24, 24, 1, "bits", 24),
  row("bandLo", 0, 1500, 0, 10, "frequency", 0),
  row("bandHi", 1000, 20000, 20000, 100, "frequency", 20000),
  row("nasal", -6, 9, 0, 0.5, "signedDb", 0),
  row("vib", 0, 100, 0, 5, "percent", 0),
  row("vibHz", 0.1, 10, 5, 0.1, "hz"),
  row("chorus", 0, 100, 0, 5, "percent", 0),
  row("space", 0, 60, 0, 1, "percent", 0),
  row("decay", 0.15, 4, 1.2, 0.05, "seconds"),
  row("tone", 0, 100, 0, 5, "percent", 0),
];

export const paramOf = new Map(params.map((spec) => [spec.key, spec]));
export const spec = (key: ParamKey): ParamSpec => paramOf.get(key)!;

export type Recipe = {
  v: 3;
  noise: { mode: NoiseMode; amount: number };
  model: NoiseModel;
} & Record<ParamKey, number>;

export const noiseModes: readonly NoiseMode[] = ["off", "room", "rnn", "both"];

// A version-2 record carries only `gate` to `formant`.
const version2Keys = paramKeys.slice(0, 19);

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);

// An optional sign, digits with an optional fraction (or a leading point), an optional
// exponent: the only texts read as numbers.
const decimal = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

function trimBlanks(text: string): string {
  let first = 0;
  let last = text.length;
  while (first < last && isBlank(text[first])) first++;
  while (last > first && isBlank(text[last - 1])) last--;
  return text.slice(first, last);
}

// A stored value read as a number within min..max (else the default), rounded half up to
// three decimals, without a negative zero.
export function readNumber(value: unknown, min: number, max: number, def: number): number {
  let read = Number.NaN;
  if (typeof value === "number") read = value;
  else if (typeof value === "string") {
    const text = trimBlanks(value);
    if (decimal.test(text)) read = Number(text);
  }
  const chosen = Number.isFinite(read) ? Math.min(Math.max(read, min), max) : def;
  return round3(chosen);
}

export function round3(value: number): number {
  const rounded = Math.floor(value * 1000 + 0.5) / 1000;
  return rounded === 0 ? 0 : rounded;
}

// The version-1 fields mapped onto the current ones.
function fromVersion1(stored: Loose): Loose {
  const r = (key: string, min: number, max: number, def: number) => readNumber(stored[key], min, max, def);
  const pitch = r("pitch", -4, 4, 0);
  const formant = r("formant", -4, 4, 0);
  return {
    noise: stored.noise,
    model: stored.model,
    gate: 0,
    hpf: r("hpf", 40, 160, 80),
    depth: r("depth", 0, 6, 0),
    depthF: 140,
    mud: r("mud", 0, 6, 0),
    mudF: 280,
    box: 0,
    boxF: 800,
    presence: r("presence", 0, 6, 0),
    presenceF: 4000,
    air: r("air", 0, 5, 0),
    airF: 10000,
    deess: r("deess", 0, 1, 0.3) * 100,
    deessF: 6500,
    comp: r("comp", 0, 100, 40),
    parallel: 0,
    warmth: r("warmth", 0, 100, 0) * 0.4,
    pitch,
    formant: formant + 0.65 * (pitch - formant),
  };
}

function fromVersion2(stored: Loose): Loose {
  const kept: Loose = { noise: stored.noise, model: stored.model };
  for (const key of version2Keys) kept[key] = stored[key];
  return kept;
}

// Any value as a version-3 record: a value that is not a plain object counts as {}, an
// object whose `v` is not the number 2 or 3 (also {}) is of version 1.
export function normalise(value: unknown): Recipe {
  const stored = isObject(value) ? value : {};
  const legacy = isObject(value) && value.v !== 2 && value.v !== 3;
  const source = !isObject(value) || value.v === 3 ? stored : value.v === 2 ? fromVersion2(stored) : fromVersion1(stored);
  const noise = isObject(source.noise) ? source.noise : {};
  const mode = noiseModes.includes(noise.mode as NoiseMode) ? (noise.mode as NoiseMode) : "room";
  const recipe: Loose = {
    v: 3,
    noise: { mode, amount: readNumber(noise.amount, 0, 100, legacy ? 50 : 40) },
    model: source.model === "bd" ? "bd" : "sh",
  };
  for (const p of params) recipe[p.key] = readNumber(source[p.key], p.min, p.max, p.def);
  return recipe as Recipe;
}

export const defaultRecipe = (): Recipe => normalise(null);

// The canonical text of a settings value: two settings are the same when their keys are.
export const settingsKey = (value: unknown): string => JSON.stringify(normalise(value));

// Whether stored settings equal the current ones; a version-1 record never does.
export function sameSettings(stored: unknown, current: unknown): boolean {
  return isObject(stored) && (stored.v === 2 || stored.v === 3) && settingsKey(stored) === settingsKey(current);
}

// The settings a role's lines are processed with: the role's own sound, else the shared one.
export function roleSettings(fx: unknown, roleFx: unknown, role: string | null | undefined): Recipe {
  const own = role && isObject(roleFx) ? roleFx[role] : undefined;
  return normalise(own ?? fx);
}

// A change merged into settings (`noise` field by field), normalised.
export function merged(current: Recipe, change: Partial<Omit<Recipe, "noise">> & { noise?: Partial<Recipe["noise"]> }): Recipe {
  return normalise({ ...current, ...change, noise: { ...current.noise, ...change.noise } });
}
