// The edit operations of the mix document: each ends a compare, pushes one undo entry under
// its label and document key, changes the project's mix and marks it dirty. Those whose
// result the manifest computes (clips, layout, ducking, separation, envelopes, the bed's
// kind) restart a running mix; the rest change the running mix's levels in place.
import type { DocName } from "../state/project/save_queue";
import { clipDefaults, mixOf, roleDefaults, sepDefaults } from "./mix_doc";
import type { Bed, ClipSettings, Duck, Knot, Mix, RoleStrip, SepUse } from "./mix_records";
import { mixView } from "./mix_view";

export interface MixEditParts {
  project(): { mix: unknown } | null;
  pushUndo(label: string, keys: string[]): void;
  markDirty(project: never, doc: DocName): void;
  // The mix heard changed: `restart` when the manifest must be built again.
  changed(restart: boolean): void;
}

let parts: MixEditParts | null = null;
export function wireMixEdits(given: MixEditParts): void {
  parts = given;
}

const keysOf = (change: object) => Object.keys(change).join(",");
const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function edit(label: string, key: string, restart: boolean, apply: (mix: Mix) => void): void {
  if (!parts) throw new Error("the mix edits are not wired");
  const project = parts.project();
  if (!project) return;
  const compared = mixView.compare !== null;
  mixView.compare = null;
  parts.pushUndo(label, [key]);
  apply(mixOf(project));
  parts.markDirty(project as never, "mix");
  parts.changed(restart || compared);
}

export function editRole(id: string, change: Partial<RoleStrip>): void {
  edit(`mix-role:${id}:${keysOf(change)}`, `mix:role:${id}`, false, (mix) => {
    mix.roles = { ...mix.roles, [id]: { ...roleDefaults(), ...mix.roles?.[id], ...change } };
  });
}

export function editClip(take: string, change: Partial<ClipSettings>): void {
  edit(`mix-clip:${take}:${keysOf(change)}`, `mix:clip:${take}`, true, (mix) => {
    mix.clips = { ...mix.clips, [take]: { ...clipDefaults(), ...mix.clips?.[take], ...change } };
  });
}

export function resetClip(take: string): void {
  edit(`mix-clip-reset:${take}`, `mix:clip:${take}`, true, (mix) => {
    if (mix.clips) delete mix.clips[take];
  });
}

export function setDialogueLevel(db: number): void {
  edit("mix-dialogue", "mix:bus", false, (mix) => (mix.dialogue = { ...mix.dialogue, db }));
}

export function setMasterLevel(db: number): void {
  edit("mix-master", "mix:bus", false, (mix) => (mix.master = { ...mix.master, db }));
}

export function setLayout(layout: "mono" | "stereo"): void {
  edit("mix-layout", "mix:bus", true, (mix) => (mix.layout = layout));
}

export function editBed(change: Partial<Bed>): void {
  const project = parts?.project();
  const before = project ? mixOf(project).bed?.kind : undefined;
  const restart = change.kind !== undefined && change.kind !== before;
  edit(`mix-bed:${keysOf(change)}`, "mix:bed", restart, (mix) => (mix.bed = { ...mix.bed, ...change }));
}

export function editDuck(change: Partial<Duck>): void {
  edit(`mix-duck:${keysOf(change)}`, "mix:bed", true, (mix) => (mix.bed = { ...mix.bed, duck: { ...mix.bed?.duck, ...change } }));
}

// The ducking made again from the lines as they are now; nothing without a fresh one.
export function regenerateDuck(fresh: unknown): void {
  if (fresh === undefined || fresh === null) return;
  edit("mix-duck-gen", "mix:bed", true, (mix) => (mix.bed = { ...mix.bed, generated: copy(fresh) }));
}

export function editSeparation(change: Partial<SepUse>): void {
  edit(`mix-sep:${keysOf(change)}`, "mix:bed", true, (mix) => (mix.bed = { ...mix.bed, sep: { ...sepDefaults(), ...mix.bed?.sep, ...change } }));
}

export const laneDocKey = (lane: string): string => (lane === "dialogue" ? "mix:bus" : lane === "bed" ? "mix:bed" : `mix:${lane}`);

// An empty lane loses its `env` key.
export function setEnvelope(lane: string, knots: Knot[]): void {
  edit(`mix-env:${lane}`, laneDocKey(lane), true, (mix) => {
    const owner: { env?: Knot[] } =
      lane === "dialogue"
        ? (mix.dialogue = { ...mix.dialogue })
        : lane === "bed"
          ? (mix.bed = { ...mix.bed })
          : ((mix.roles = { ...mix.roles })[lane.slice(5)] = { ...roleDefaults(), ...mix.roles?.[lane.slice(5)] });
    if (knots.length === 0) delete owner.env;
    else owner.env = knots.map(([at, db]) => [at, db] as Knot);
  });
}

export function restoreVersion(id: string, version: Mix): void {
  edit(`mix-restore:${id}`, "mix:all", false, (mix) => {
    for (const key of Object.keys(mix)) delete (mix as Record<string, unknown>)[key];
    Object.assign(mix, copy(version));
  });
}
