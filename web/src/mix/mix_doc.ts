// The mix document read with its defaults merged under missing entries.
import type { Bed, ClipSettings, Duck, Knot, Mix, RoleStrip, SepUse } from "./mix_records";

export const roleDefaults = (): RoleStrip => ({ db: 0, mute: false, pan: 0 });
export const clipDefaults = (): ClipSettings => ({ db: 0, fadeIn: 0, fadeOut: 0 });
export const sepDefaults = (): SepUse => ({ on: false, everywhere: false, music: { db: 0, mute: false }, effects: { db: 0, mute: false } });

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// The project's mix document, made an object when it is none.
export function mixOf(holder: { mix: unknown }): Mix {
  if (!isObject(holder.mix)) holder.mix = {};
  return holder.mix as Mix;
}

export const stripOf = (mix: Mix, role: string): RoleStrip => ({ ...roleDefaults(), ...mix.roles?.[role] });
export const clipOf = (mix: Mix, take: string): ClipSettings => ({ ...clipDefaults(), ...mix.clips?.[take] });
export const sepOf = (mix: Mix): SepUse => ({ ...sepDefaults(), ...mix.bed?.sep }) as SepUse;
export const bedKind = (mix: Mix): NonNullable<Bed["kind"]> => mix.bed?.kind ?? "none";
export const layoutOf = (mix: Mix): "mono" | "stereo" => mix.layout ?? "stereo";
export const dialogueDb = (mix: Mix): number => mix.dialogue?.db ?? 0;
export const masterDb = (mix: Mix): number => mix.master?.db ?? 0;
export const bedDb = (mix: Mix): number => mix.bed?.db ?? 0;

// The ducking depth a band starts from: the speech band dips further.
export const defaultDepth = (band: Duck["band"]): number => (band === "speech" ? 20 : 12);
export const duckOf = (mix: Mix): Required<Duck> => {
  const duck = mix.bed?.duck ?? {};
  const band = duck.band ?? "full";
  return { on: duck.on ?? false, band, depth: duck.depth ?? defaultDepth(band), attack: duck.attack ?? 200, hold: duck.hold ?? 150, release: duck.release ?? 500 };
};

// Envelope lanes: "dialogue", "bed" and "role:" + a role id.
export function laneKnots(mix: Mix, lane: string): Knot[] {
  if (lane === "dialogue") return mix.dialogue?.env ?? [];
  if (lane === "bed") return mix.bed?.env ?? [];
  if (lane.startsWith("role:")) return mix.roles?.[lane.slice(5)]?.env ?? [];
  return [];
}
