import { describe, expect, it } from "vitest";
import { mixRestore, mixSnapshot } from "../../../src/state/project/mix_undo";

describe("undo snapshots of the mix", () => {
  it.each([
    { key: "mix:role:r1", change: (mix: any) => (mix.roles.r1.db = -6) },
    { key: "mix:role:r2", change: (mix: any) => (mix.roles.r2 = { db: 1, mute: false, pan: 0 }) },
    { key: "mix:clip:L1_t1.wav", change: (mix: any) => delete mix.clips["L1_t1.wav"] },
    { key: "mix:bus", change: (mix: any) => ((mix.layout = "mono"), (mix.master = { db: 3 })) },
    { key: "mix:bed", change: (mix: any) => (mix.bed.duck = { on: true }) },
    { key: "mix:all", change: (mix: any) => ((mix.layout = "mono"), delete mix.bed) },
  ])("$key gives back what it held", ({ key, change }) => {
    const holder = { mix: { dialogue: { db: -1 }, bed: { kind: "original" }, roles: { r1: { db: 0, mute: true, pan: 0 } }, clips: { "L1_t1.wav": { db: 2, fadeIn: 0, fadeOut: 0 } } } as any };
    const before = JSON.parse(JSON.stringify(holder.mix));
    const snapshot = mixSnapshot(holder, key);
    change(holder.mix);
    mixRestore(holder, key, snapshot);
    expect(holder.mix).toEqual(before);
  });

  it("refuses a key it does not know", () => {
    expect(() => mixSnapshot({ mix: {} }, "mix:nothing")).toThrow();
  });
});
