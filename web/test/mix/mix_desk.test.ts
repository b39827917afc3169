import { beforeEach, describe, expect, it } from "vitest";
import { MixDesk, type MixDeskParts } from "../../src/mix/mix_desk";
import type { Mix } from "../../src/mix/mix_records";
import { mixView, resetMixView } from "../../src/mix/mix_view";

function rig() {
  const undo: string[] = [];
  const dirty: string[] = [];
  const project = { id: "p1", fps: 25, frames: 250, mix: { roles: { r1: { db: 0, mute: false, pan: 0, env: [[0, -6], [48000, 0]] } }, clips: {} } as Mix };
  const none = async () => [] as never;
  const parts = {
    project: () => project,
    manifest: { flush: async () => {}, mixManifest: async () => ({ fingerprint: "f", clips: [], missing: [], stale: [], length: 480000 }) as never, failed: () => {}, errorText: String },
    play: { recording: () => false, stopOther: () => {}, position: () => 0, seek: () => {}, clipOf: () => ({}) as never, bedOf: () => [], play: async () => {}, setGroups: () => {}, stop: () => {}, setFilmMode: () => {}, failed: () => {}, errorText: String, cancelled: () => false, timers: { setTimeout: () => 1, clearTimeout: () => {} } },
    snapshots: { list: none, save: none, remove: none, confirmDelete: async () => true, failed: () => {}, errorText: String },
    voices: { models: async () => ({ packs: [] }), download: none, cancel: none, separate: none, size: async () => 0, deleteSeparated: none, usage: () => {}, confirmDelete: async () => true, clearJob: () => {}, errorText: String, cancelled: () => false },
    edits: { pushUndo: (label: string) => undo.push(label), markDirty: (_p: never, doc: string) => dirty.push(doc) },
    refreshSeparation: async () => {},
    restored: () => {},
  } as unknown as MixDeskParts;
  return { desk: new MixDesk(parts), project, undo, dirty };
}

beforeEach(() => resetMixView());

describe("the mix desk's own state", () => {
  it("keeps solo, shown lanes and the pick out of the mix and its undo", () => {
    const { desk, project, undo, dirty } = rig();
    const before = JSON.stringify(project.mix);
    desk.toggleSolo("r1");
    desk.showLane("bed", true);
    desk.pick("role:r1");
    desk.selectPoint("role:r1", 1);
    expect([mixView.solo, mixView.envs, mixView.pick, mixView.envSel]).toEqual([["r1"], ["bed"], "role:r1", { lane: "role:r1", index: 1 }]);
    expect(JSON.stringify(project.mix)).toBe(before);
    expect([undo, dirty]).toEqual([[], []]);
    desk.pick("role:r1");
    expect(mixView.pick).toBe("");
    desk.toggleSolo("r1");
    expect(mixView.solo).toEqual([]);
  });

  it("deletes the selected point, clears the selection, and an emptied lane loses its env", () => {
    const { desk, project, undo } = rig();
    desk.selectPoint("role:r1", 0);
    desk.deleteSelectedPoint();
    expect(project.mix.roles!.r1.env).toEqual([[48000, 0]]);
    expect(mixView.envSel).toBeNull();
    desk.resetLane("role:r1");
    expect("env" in project.mix.roles!.r1).toBe(false);
    expect(undo).toEqual(["mix-env:role:r1", "mix-env:role:r1"]);
  });

  it("lands envelope points past the film at its end", () => {
    const { desk, project } = rig();
    desk.setPoints("dialogue", [[3, -3], [20, 0]]);
    expect(project.mix.dialogue?.env).toEqual([[144000, -3], [480000, 0]]);
  });

  it("stores a clip's shape from the timeline with fades of at most a minute, in samples", () => {
    const { desk, project, undo } = rig();
    desk.shapeClip("L1_t1.wav", { db: -2, fadeIn: 0.5, fadeOut: 90 });
    expect(project.mix.clips!["L1_t1.wav"]).toEqual({ db: -2, fadeIn: 24000, fadeOut: 2880000 });
    expect(undo).toEqual(["mix-clip:L1_t1.wav:db,fadeIn,fadeOut"]);
  });
});
