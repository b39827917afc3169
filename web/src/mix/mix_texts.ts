// How the desk and its inspector word their values: dB with a sign and one decimal, pan,
// milliseconds, seconds, id lists, sizes, and the overview's lines.
import { profileTextKeys, type DeliveryProfileId } from "../model/delivery_profiles";
import { formatNumber, text, type TextKey } from "../texts/text";
import { bedKind, duckOf, sepOf } from "./mix_doc";
import type { MasterReport, Mix, MixManifest } from "./mix_records";

// One decimal, a sign, a true minus; 0 has none.
export const signedDb = (db: number): string => {
  const rounded = Math.round(db * 10) / 10;
  return `${rounded > 0 ? "+" : ""}${formatNumber(rounded === 0 ? 0 : rounded, 1)}`;
};
export const dbText = (db: number): string => text("mixInspector.db", { v: signedDb(db) });

export function panText(pan: number): string {
  const v = Math.round(Math.abs(pan) * 100);
  if (v === 0) return text("mixInspector.center");
  return text(pan < 0 ? "mixInspector.left" : "mixInspector.right", { v });
}

export const msText = (ms: number): string => text("mixInspector.ms", { v: formatNumber(Math.round(ms)) });
export const secsText = (s: number): string => text("mixInspector.secs", { v: formatNumber(s, 2) });

// At most 8 ids, then how many more.
export function idList(ids: readonly string[]): string {
  const shown = ids.slice(0, 8).join(", ");
  return ids.length > 8 ? text("mixInspector.more", { ids: shown, n: ids.length - 8 }) : shown;
}

// "{n} GB" with one decimal from 10⁹ bytes, else "{n} MB", at least 1.
export const sizeText = (bytes: number): string =>
  bytes >= 1e9 ? text("autoMarkup.gb", { n: formatNumber(bytes / 1e9, 1) }) : text("autoMarkup.mb", { n: formatNumber(Math.max(1, Math.round(bytes / 1e6))) });

export interface LinesOverview {
  inMix: string;
  missing: string | null;
  stale: string | null;
  unpicked: string | null;
  unrecorded: string | null;
}

// `uncut`: the uncut lines; `picked`: the ids of those with a picked take; `recorded`: the
// ids of those with any take. A line with takes but no pick is recorded, not "not recorded".
export function linesOverview(manifest: MixManifest | null, uncut: readonly string[], picked: ReadonlySet<string>, recorded: ReadonlySet<string>): LinesOverview {
  const missing = manifest?.missing ?? [];
  const stale = manifest?.stale ?? [];
  const unpicked = uncut.filter((id) => !picked.has(id) && recorded.has(id)).length;
  const unrecorded = uncut.filter((id) => !picked.has(id) && !recorded.has(id)).length;
  return {
    inMix: text("mixInspector.inMix", { n: manifest?.clips.length ?? 0, total: uncut.length }),
    missing: missing.length > 0 ? text("mixInspector.missing", { n: missing.length, ids: idList(missing) }) : null,
    stale: stale.length > 0 ? text("mixInspector.staleTakes", { n: stale.length, ids: idList(stale) }) : null,
    unpicked: unpicked > 0 ? text("mixInspector.unpicked", { n: unpicked }) : null,
    unrecorded: unrecorded > 0 ? text("mixInspector.unrecorded", { n: unrecorded }) : null,
  };
}

export const rolesText = (count: number): string => (count > 0 ? text("mixInspector.roleCount", { n: count }) : text("mixInspector.noRoles"));

// The bed's row: its kind, then how it plays.
export function bedRow(mix: Mix, manifest: MixManifest | null): string[] {
  const kind = bedKind(mix);
  const parts = [text(`mixInspector.kinds.${kind}` as TextKey)];
  if (kind === "none") return parts;
  parts.push(mix.bed?.mute ? text("mixInspector.bedMuted") : duckOf(mix).on ? text("mixInspector.bedDucked") : text("mixInspector.bedFlat"));
  if (kind === "original") parts.push(manifest?.separation === "ready" && sepOf(mix).on ? text("mixInspector.voicesOff") : text("mixInspector.voicesHere"));
  return parts;
}

export function masterStatus(master: MasterReport | null, current: boolean): string {
  if (master && current) {
    return text("mixInspector.measured", { lufs: formatNumber(master.lufs ?? -Infinity, 1), peak: formatNumber(master.truePeak ?? -Infinity, 1) });
  }
  return master ? text("mixInspector.masterStale") : text("mixInspector.notBuilt");
}

export const profileName = (id: DeliveryProfileId): string => text(profileTextKeys(id).name as TextKey);
