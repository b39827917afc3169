import { beforeEach, describe, expect, it } from "vitest";
import type { Snap } from "../../src/bridge/command_records";
import { MixSnapshots, maxVersions, resetSnapshots, snapshots, type SnapshotParts } from "../../src/mix/snapshots";
import { mixView, resetMixView } from "../../src/mix/mix_view";

const snap = (n: number): Snap => ({ id: `s${n}`, name: `Take ${n}`, at: "2026-12-17T10:00:00Z", mix: { layout: n % 2 ? "mono" : "stereo" } });

function rig(over: Partial<SnapshotParts> = {}) {
  const calls: string[] = [];
  const shown: string[] = [];
  let stored = [snap(1), snap(2)];
  const project = { id: "p1", mix: { master: { db: 1 } } };
  const parts: SnapshotParts = {
    project: () => project,
    list: async (id) => (calls.push(`list ${id}`), stored),
    save: async (id, name, mix) => (calls.push(`save ${id} ${name} ${JSON.stringify(mix)}`), (stored = [...stored, { ...snap(stored.length + 1), name }])),
    remove: async (id, s) => (calls.push(`delete ${id} ${s}`), (stored = stored.filter((each) => each.id !== s))),
    confirmDelete: async () => true,
    compareChanged: () => calls.push(`compare ${mixView.compare?.id ?? "none"}`),
    restore: (s) => calls.push(`restore ${s.id}`),
    failed: (message) => shown.push(message),
    errorText: (failure) => (failure as Error).message,
    ...over,
  };
  return { versions: new MixSnapshots(parts), calls, shown, fill: (n: number) => (stored = Array.from({ length: n }, (_, k) => snap(k + 1))) };
}

beforeEach(() => {
  resetSnapshots();
  resetMixView();
});

describe("the mix versions", () => {
  it("loads once per project and names an unnamed version from the count", async () => {
    const { versions, calls } = rig();
    expect(await versions.open()).toBe(true);
    expect(await versions.open()).toBe(false);
    expect(await versions.save("   ")).toBe(true);
    expect(calls).toEqual(["list p1", `save p1 Version 3 {"master":{"db":1}}`]);
    expect(snapshots.list.map((each) => each.name)).toEqual(["Take 1", "Take 2", "Version 3"]);
    expect(snapshots.busy).toBe(false);
  });

  it("trims the name and cuts it at 60 characters", async () => {
    const { versions, calls } = rig();
    await versions.save(`  ${"x".repeat(70)} `);
    expect(calls[0]).toContain(` ${"x".repeat(60)} {`);
  });

  it("refuses the 25th version", async () => {
    const { versions, calls, fill } = rig();
    fill(maxVersions);
    await versions.open();
    expect(await versions.save("one more")).toBe(false);
    expect(calls).toEqual(["list p1"]);
  });

  it("ends the compare of the version it deletes before the call", async () => {
    const { versions, calls } = rig();
    await versions.open();
    versions.compare(snapshots.list[1]);
    expect(mixView.compare).toEqual({ id: "s2", name: "Take 2", mix: { layout: "stereo" } });
    await versions.remove(snapshots.list[1]);
    expect(mixView.compare).toBeNull();
    expect(calls).toEqual(["list p1", "compare s2", "compare none", "delete p1 s2"]);
  });

  it("keeps a compare of another version, and toggles a compare off by the same version", async () => {
    const { versions } = rig();
    await versions.open();
    versions.compare(snapshots.list[0]);
    await versions.remove(snapshots.list[1]);
    expect(mixView.compare?.id).toBe("s1");
    versions.compare(snapshots.list[0]);
    expect(mixView.compare).toBeNull();
  });

  it("deletes nothing when the question is declined", async () => {
    const { versions, calls } = rig({ confirmDelete: async () => false });
    await versions.open();
    expect(await versions.remove(snapshots.list[0])).toBe(false);
    expect(calls).toEqual(["list p1"]);
  });

  it("shows each failure and keeps the list", async () => {
    const { versions, shown } = rig({
      save: async () => {
        throw new Error("the disk is full");
      },
    });
    await versions.open();
    await versions.save("A");
    expect(shown).toEqual(["The version wasn't saved: the disk is full"]);
    expect(snapshots.list).toHaveLength(2);
  });
});
