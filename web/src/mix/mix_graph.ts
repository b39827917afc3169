// The mix as the native mixer plays it: a group per role into the dialogue bus, the dialogue
// and the bed into the master; each manifest clip with its level lane and fades in film
// time, the bed with its lane. Group gains, pans and mutes are the live part; everything in
// the clips is what the manifest computed.
import type { ClipMixing } from "../audio/clip_player";
import type { OutputGroups } from "../audio/native_output";
import { mixRate } from "./envelope";
import { bedDb, bedKind, dialogueDb, layoutOf, masterDb, stripOf } from "./mix_doc";
import type { ManifestClip, Mix, MixManifest } from "./mix_records";

export const roleGroup = (role: string) => `role:${role}`;

// Solo silences every other role and the bed; mono has no pan.
export function mixGroups(manifest: MixManifest, mix: Mix, solo: readonly string[]): OutputGroups {
  const groups: OutputGroups = {
    master: { db: masterDb(mix) },
    dialogue: { db: dialogueDb(mix), parent: "master" },
  };
  const stereo = layoutOf(mix) === "stereo";
  for (const { id } of manifest.roles) {
    const strip = stripOf(mix, id);
    const soloedOut = solo.length > 0 && !solo.includes(id);
    groups[roleGroup(id)] = { db: strip.db, mute: strip.mute || soloedOut, pan: stereo ? strip.pan : 0, parent: "dialogue" };
  }
  const bedOff = !manifest.bed || bedKind(mix) === "none" || mix.bed?.mute === true || solo.length > 0;
  groups.bed = { db: bedDb(mix), mute: bedOff, parent: "master" };
  return groups;
}

// A clip's lane (relative to its start) on the film, with its gain folded in.
export function clipMixing(clip: ManifestClip): ClipMixing {
  const env: [number, number][] =
    clip.lane.length === 0 ? [[clip.start / mixRate, clip.gain]] : clip.lane.map(([at, db]) => [(clip.start + at) / mixRate, clip.gain + db]);
  return { group: roleGroup(clip.role), fadeIn: clip.fadeIn / mixRate, fadeOut: clip.fadeOut / mixRate, env };
}

export function bedMixing(manifest: MixManifest): ClipMixing {
  const lane = manifest.bed?.lane ?? [];
  return { group: "bed", ...(lane.length > 0 ? { env: lane.map(([at, db]) => [at / mixRate, db] as [number, number]) } : {}) };
}

// A group's meter reading in dB from its linear peak; -Infinity when silent.
export const peakDb = (peak: number | undefined): number => (peak && peak > 0 ? 20 * Math.log10(peak) : -Infinity);
