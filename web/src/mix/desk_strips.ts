// The desk's channel strips: one per role in script order, one for the lines without a
// known role when there are any, then the dialogue, the bed (unless there is none) and the
// master.
import type { Role, ScriptLine } from "../bridge/project_records";
import { text } from "../texts/text";
import { bedDb, bedKind, dialogueDb, masterDb, stripOf } from "./mix_doc";
import type { Mix } from "./mix_records";

export interface DeskStrip {
  id: string; // "role:" + a role id ("role:" alone for no role), "dialogue", "bed", "master"
  role: string | null;
  name: string;
  sub: string;
  value: number;
  muted: boolean;
  soloed: boolean;
  dim: boolean;
  canMute: boolean;
  canSolo: boolean;
}

export const noRoleId = "";

export function deskStrips(roles: readonly Role[], lines: readonly ScriptLine[], mix: Mix, solo: readonly string[]): DeskStrip[] {
  const uncut = lines.filter((line) => line.cut === undefined);
  const known = new Set(roles.map((role) => role.id));
  const orphans = uncut.filter((line) => !line.roleId || !known.has(line.roleId));
  const roleStrip = (role: string, name: string, actor: string | undefined, count: number): DeskStrip => {
    const strip = stripOf(mix, role);
    const soloedOut = solo.length > 0 && !solo.includes(role);
    return {
      id: `role:${role}`, role, name, sub: actor || text("mixDesk.lineCount", { n: count }), value: strip.db,
      muted: strip.mute, soloed: solo.includes(role), dim: strip.mute || soloedOut, canMute: true, canSolo: true,
    };
  };
  const strips = roles.map((role) => roleStrip(role.id, role.name, role.actor, uncut.filter((line) => line.roleId === role.id).length));
  if (orphans.length > 0) strips.push(roleStrip(noRoleId, text(roles.length > 0 ? "mixDesk.noRole" : "mixDesk.lines"), undefined, orphans.length));
  const bus = (id: string, name: string, sub: string, value: number): DeskStrip => ({ id, role: null, name, sub, value, muted: false, soloed: false, dim: false, canMute: false, canSolo: false });
  strips.push(bus("dialogue", text("mixInspector.titles.dialogue"), text("mixDesk.allRoles"), dialogueDb(mix)));
  const kind = bedKind(mix);
  if (kind !== "none") {
    const muted = mix.bed?.mute === true;
    strips.push({ ...bus("bed", text("mixInspector.titles.bed"), text(kind === "me" ? "mixDesk.me" : "mixDesk.original"), bedDb(mix)), muted, canMute: true, dim: muted || solo.length > 0 });
  }
  strips.push(bus("master", text("mixInspector.titles.master"), text("mixDesk.beforeDelivery"), masterDb(mix)));
  return strips;
}
