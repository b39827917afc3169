import { beforeEach, describe, expect, it } from "vitest";
import { ManifestRefresh, type ManifestParts } from "../../src/mix/manifest";
import type { Mix, MixManifest } from "../../src/mix/mix_records";
import { mixView, resetMixView } from "../../src/mix/mix_view";

const answer = (fingerprint: string) => ({ fingerprint, clips: [], missing: [], stale: [] }) as unknown as MixManifest;

function later<T>() {
  let settle!: (value: T) => void;
  let fail!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, no) => ((settle = ok), (fail = no)));
  return { promise, settle, fail };
}

function rig() {
  const calls: { mix: Mix | null; reply: ReturnType<typeof later<MixManifest>> }[] = [];
  const events: string[] = [];
  const shown: string[] = [];
  let project: { id: string; mix: unknown } | null = { id: "p1", mix: { layout: "stereo" } };
  const parts: ManifestParts = {
    project: () => project,
    flush: async () => void events.push("flush"),
    mixManifest: (_id, mix) => {
      const reply = later<MixManifest>();
      calls.push({ mix, reply });
      events.push("call");
      return reply.promise;
    },
    failed: (message) => shown.push(message),
    errorText: (failure) => (failure as Error).message,
  };
  return { refresh: new ManifestRefresh(parts), calls, events, shown, close: () => (project = null) };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

beforeEach(() => resetMixView());

describe("the manifest refresh", () => {
  it("waits for the pending saves, builds the stored mix and keeps its fingerprint", async () => {
    const { refresh, calls, events } = rig();
    const run = refresh.refresh();
    await settle();
    expect(events).toEqual(["flush", "call"]);
    expect(calls[0].mix).toBeNull();
    calls[0].reply.settle(answer("fp1"));
    expect(await run).toMatchObject({ fingerprint: "fp1" });
    expect(mixView.premaster).toBe("fp1");
    expect(mixView.problem).toBeNull();
  });

  it("runs one call at a time and makes the refreshes asked meanwhile once after it", async () => {
    const { refresh, calls } = rig();
    const first = refresh.refresh();
    const second = refresh.refresh();
    const third = refresh.refresh();
    await settle();
    expect(calls).toHaveLength(1);
    calls[0].reply.settle(answer("a"));
    await settle();
    expect(calls).toHaveLength(2);
    calls[1].reply.settle(answer("b"));
    expect((await first)?.fingerprint).toBe("a");
    expect((await second)?.fingerprint).toBe("b");
    expect((await third)?.fingerprint).toBe("b");
    expect(mixView.manifest?.fingerprint).toBe("b");
  });

  it("builds the compared version's mix while one is compared", async () => {
    const { refresh, calls } = rig();
    mixView.compare = { id: "s1", name: "A", mix: { layout: "mono" } };
    void refresh.refresh();
    await settle();
    expect(calls[0].mix).toEqual({ layout: "mono" });
  });

  it("shows a failure once per distinct reason and keeps it as the problem", async () => {
    const { refresh, calls, shown } = rig();
    for (const reason of ["L1.wav is missing", "L1.wav is missing", "the bed can't be read"]) {
      const run = refresh.refresh();
      await settle();
      calls.at(-1)!.reply.fail(new Error(reason));
      expect(await run).toBeNull();
    }
    expect(shown).toEqual(["The mix was not built: L1.wav is missing", "The mix was not built: the bed can't be read"]);
    expect(mixView.problem).toBe("the bed can't be read");
  });

  it("drops an answer for a project closed meanwhile", async () => {
    const { refresh, calls, close } = rig();
    const run = refresh.refresh();
    await settle();
    close();
    calls[0].reply.settle(answer("late"));
    expect(await run).toBeNull();
    expect(mixView.manifest).toBeNull();
  });
});
