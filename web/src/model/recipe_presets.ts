// The built-in presets and characters of the voice chain, the character tabs, and the rules
// that tell which character a record carries.
import { normalise, spec, type NoiseMode, type NoiseModel, type ParamKey, type Recipe } from "./recipe";

export const presetIds = ["natural", "announcer", "radio", "mask-light", "mask-strong", "other-person"] as const;
export type PresetId = (typeof presetIds)[number];

// Each preset sets the noise cleanup and `gate` to `formant`, in table order.
const presetKeys: ParamKey[] = [
  "gate", "hpf", "depth", "depthF", "mud", "mudF", "box", "boxF", "presence", "presenceF",
  "air", "airF", "deess", "deessF", "comp", "parallel", "warmth", "pitch", "formant",
];
const presetRows: Record<PresetId, [NoiseMode, number, ...number[]]> = {
  natural: ["room", 40, 30, 80, 0, 120, 2, 300, 0, 800, 1.5, 3500, 1, 12000, 40, 6500, 35, 0, 10, 0, 0],
  announcer: ["both", 50, 40, 70, 3, 110, 3, 300, 1.5, 800, 2.5, 3500, 2, 12000, 55, 6500, 55, 30, 25, 0, 0],
  radio: ["both", 60, 50, 90, 2, 120, 3.5, 300, 2, 800, 3.5, 4000, 2.5, 10000, 65, 6500, 75, 50, 40, 0, 0],
  "mask-light": ["both", 50, 40, 70, 2.5, 110, 3, 300, 1.5, 800, 2.5, 3500, 2, 12000, 55, 6500, 55, 30, 25, -1.5, -1],
  "mask-strong": ["both", 50, 40, 65, 2, 110, 3.5, 300, 2, 800, 3, 3000, 1.5, 12000, 55, 6500, 60, 35, 30, -3, -2.5],
  "other-person": ["both", 55, 45, 60, 1.5, 100, 4, 300, 2.5, 800, 3.5, 2800, 1, 10000, 60, 6500, 70, 40, 40, -4, -3.5],
};

// A preset's settings with the current model (a preset never chooses the model).
export function presetSettings(id: PresetId, model: NoiseModel): Recipe {
  const [mode, amount, ...values] = presetRows[id];
  const record: Record<string, unknown> = { v: 3, noise: { mode, amount }, model };
  presetKeys.forEach((key, k) => (record[key] = values[k]));
  return normalise(record);
}

export const characterTabs = {
  metal: ["ring", "ringHz", "shift"],
  grit: ["drive", "bits"],
  band: ["bandLo", "bandHi", "nasal"],
  motion: ["vib", "vibHz", "chorus"],
  space: ["space", "decay"],
} as const satisfies Record<string, readonly ParamKey[]>;
export type CharacterTab = keyof typeof characterTabs;
export const tabIds = Object.keys(characterTabs) as CharacterTab[];

export const characterKeys: ParamKey[] = tabIds.flatMap((tab) => [...characterTabs[tab]]);
// The settings that never make a tab active on their own.
const companions = new Set<ParamKey>(["ringHz", "vibHz", "decay"]);

export const tabActive = (record: Recipe, tab: CharacterTab): boolean =>
  characterTabs[tab].some((key) => !companions.has(key) && record[key] !== spec(key).def);

export const characterIds = ["giant", "monster", "goblin", "robot", "alien", "ghost", "phone", "walkie", "underwater", "cave"] as const;
export type CharacterId = (typeof characterIds)[number];

const characterRows: Record<CharacterId, Partial<Record<ParamKey, number>>> = {
  giant: { pitch: -4, formant: -4, bandHi: 3200, nasal: -6, space: 22, decay: 1.8 },
  monster: { pitch: -2, formant: -1, ring: 60, ringHz: 30, shift: -50, drive: 28 },
  goblin: { pitch: 4, formant: 4, bandLo: 350, nasal: 8 },
  robot: { ring: 90, drive: 10, bits: 10, bandLo: 150, bandHi: 8000, nasal: 5 },
  alien: { pitch: -4, formant: 1, shift: 180, vib: 35, vibHz: 7, space: 14, decay: 0.6 },
  ghost: { pitch: 1, formant: 2, chorus: 70, vib: 15, vibHz: 0.3, bandLo: 400, space: 40, decay: 3 },
  phone: { bits: 12, bandLo: 300, bandHi: 3400 },
  walkie: { drive: 30, bits: 6, bandLo: 550, bandHi: 2300, nasal: 6 },
  underwater: { bandLo: 60, bandHi: 1000, vib: 30, vibHz: 1.2, space: 10, decay: 0.4 },
  cave: { space: 50, decay: 4 },
};

export type CharacterSettings = Partial<Record<ParamKey, number>>;

export const characterDefaults = (): CharacterSettings => Object.fromEntries(characterKeys.map((key) => [key, spec(key).def]));

const isCharacter = (id: string): id is CharacterId => (characterIds as readonly string[]).includes(id);

// The full settings of a character: its row over the character defaults; "off" and an
// unknown id give the defaults alone.
export const characterSettings = (id: string): CharacterSettings => ({ ...characterDefaults(), ...(isCharacter(id) ? characterRows[id] : {}) });

// The change that puts a new character on the current record: pitch and timbre the previous
// character set and the user left alone go back to 0 first.
export function applyCharacter(current: Recipe, previous: CharacterSettings | null, next: CharacterSettings): CharacterSettings {
  const change: CharacterSettings = {};
  for (const key of ["pitch", "formant"] as const) {
    if (previous?.[key] !== undefined && current[key] === previous[key]) change[key] = 0;
  }
  return { ...change, ...next };
}

const matches = (record: Recipe, settings: CharacterSettings) =>
  Object.entries(settings).every(([key, value]) => record[key as ParamKey] === value);

// "off" without any character setting, else the first built-in character the record
// carries, else null (custom).
export function characterOf(record: Recipe): "off" | CharacterId | null {
  if (matches(record, characterDefaults())) return "off";
  return characterIds.find((id) => matches(record, characterSettings(id))) ?? null;
}

// The character part of a record: the character-tab settings with pitch and timbre.
export function characterPart(record: Recipe): CharacterSettings {
  return Object.fromEntries([...characterKeys, "pitch", "formant"].map((key) => [key, record[key as ParamKey]]));
}
