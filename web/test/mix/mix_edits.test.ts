import { beforeEach, describe, expect, it } from "vitest";
import {
  editBed, editClip, editDuck, editRole, editSeparation, regenerateDuck, resetClip, restoreVersion, setDialogueLevel, setEnvelope, setLayout,
  setMasterLevel, wireMixEdits,
} from "../../src/mix/mix_edits";
import type { Mix } from "../../src/mix/mix_records";
import { mixView, resetMixView } from "../../src/mix/mix_view";

let project: { mix: unknown };
let log: { label: string; keys: string[]; dirty: string; restart: boolean }[];

beforeEach(() => {
  resetMixView();
  project = { mix: { bed: { kind: "original" }, clips: { "L1_t2.wav": { db: -3, fadeIn: 0, fadeOut: 0 } }, roles: { r1: { db: 0, mute: false, pan: 0, env: [[0, -6]] } } } };
  log = [];
  let pending: { label: string; keys: string[] } | null = null;
  wireMixEdits({
    project: () => project,
    pushUndo: (label, keys) => (pending = { label, keys }),
    markDirty: (_project, doc) => log.push({ ...pending!, dirty: doc, restart: false }),
    changed: (restart) => (log.at(-1)!.restart = restart),
  });
});

const mix = () => project.mix as Mix;

describe("the mix edit operations", () => {
  it.each([
    { what: "role strip", run: () => editRole("r1", { db: -2, mute: true }), label: "mix-role:r1:db,mute", key: "mix:role:r1", restart: false },
    { what: "clip", run: () => editClip("L1_t2.wav", { fadeIn: 4800 }), label: "mix-clip:L1_t2.wav:fadeIn", key: "mix:clip:L1_t2.wav", restart: true },
    { what: "clip reset", run: () => resetClip("L1_t2.wav"), label: "mix-clip-reset:L1_t2.wav", key: "mix:clip:L1_t2.wav", restart: true },
    { what: "dialogue level", run: () => setDialogueLevel(-1), label: "mix-dialogue", key: "mix:bus", restart: false },
    { what: "master level", run: () => setMasterLevel(2), label: "mix-master", key: "mix:bus", restart: false },
    { what: "layout", run: () => setLayout("mono"), label: "mix-layout", key: "mix:bus", restart: true },
    { what: "bed level", run: () => editBed({ db: -4 }), label: "mix-bed:db", key: "mix:bed", restart: false },
    { what: "bed kind", run: () => editBed({ kind: "me" }), label: "mix-bed:kind", key: "mix:bed", restart: true },
    { what: "bed kind unchanged", run: () => editBed({ kind: "original" }), label: "mix-bed:kind", key: "mix:bed", restart: false },
    { what: "ducking", run: () => editDuck({ on: true, depth: 12 }), label: "mix-duck:on,depth", key: "mix:bed", restart: true },
    { what: "regenerate ducking", run: () => regenerateDuck({ spans: [] }), label: "mix-duck-gen", key: "mix:bed", restart: true },
    { what: "separation use", run: () => editSeparation({ on: true }), label: "mix-sep:on", key: "mix:bed", restart: true },
    { what: "dialogue envelope", run: () => setEnvelope("dialogue", [[0, -3]]), label: "mix-env:dialogue", key: "mix:bus", restart: true },
    { what: "bed envelope", run: () => setEnvelope("bed", [[0, -3]]), label: "mix-env:bed", key: "mix:bed", restart: true },
    { what: "role envelope", run: () => setEnvelope("role:r1", [[0, -3]]), label: "mix-env:role:r1", key: "mix:role:r1", restart: true },
    { what: "restore version", run: () => restoreVersion("s2", { layout: "mono" }), label: "mix-restore:s2", key: "mix:all", restart: false },
  ])("$what: $label under $key", ({ run, label, key, restart }) => {
    run();
    expect(log).toEqual([{ label, keys: [key], dirty: "mix", restart }]);
  });

  it("merges a strip and a clip under their defaults", () => {
    editRole("r2", { pan: 0.5 });
    editClip("L9_t1.wav", { db: 2 });
    expect(mix().roles!.r2).toEqual({ db: 0, mute: false, pan: 0.5 });
    expect(mix().clips!["L9_t1.wav"]).toEqual({ db: 2, fadeIn: 0, fadeOut: 0 });
    editSeparation({ everywhere: true });
    expect(mix().bed!.sep).toEqual({ on: false, everywhere: true, music: { db: 0, mute: false }, effects: { db: 0, mute: false } });
  });

  it("removes a lane's env when it is emptied", () => {
    setEnvelope("role:r1", []);
    expect(mix().roles!.r1).toEqual({ db: 0, mute: false, pan: 0 });
    expect("env" in mix().roles!.r1).toBe(false);
  });

  it("regenerates nothing without a fresh ducking", () => {
    regenerateDuck(null);
    expect(log).toEqual([]);
  });

  it("ends a compare first, and a restore while comparing is one step that restarts the heard mix", () => {
    mixView.compare = { id: "s1", name: "A", mix: { layout: "mono" } };
    restoreVersion("s2", { layout: "stereo", master: { db: 1 } });
    expect(mixView.compare).toBeNull();
    expect(project.mix).toEqual({ layout: "stereo", master: { db: 1 } });
    expect(log).toHaveLength(1);
    expect(log[0].restart).toBe(true);
  });
});
